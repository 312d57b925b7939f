#pragma once

#include <cstdint>
#include <string>

#include "nts/NtsFailure.h"
#include "udp/UdpTransport.h"

namespace talvik {

// What the last exchange's reply was: usable, or why it gave no time.
enum class TSntpReply {
  Usable,
  NoAnswer,           // nothing came within the receive time-out
  OtherRequest,       // only answers to another request came (their originate stamp is not ours)
  TooShort,           // fewer than 48 bytes
  NotSynchronised,    // leap indicator 3: the server's own clock is not synchronised
  NoTransmitTime,     // the transmit stamp is zero
  StratumOutOfRange,  // stratum 0 (unspecified or kiss-o'-death) or above 15
  NotServerMode,      // a mode other than 4 (server)
  NoReceiveTime,      // the receive stamp is zero
  TransmitBeforeReceive,  // the server says it answered before it was asked
  NegativeDelay,          // the server says it held the request longer than the whole trip
  NtsRefused,             // an NTS server's key establishment or authentication failed
};

// The last exchange as its caller may tell it: whom it asked and what came.
struct TSntpExchange {
  std::string Host;   // as it was given, blanks removed by the caller
  TUdpPeer Server{};  // the address asked; 0 until the name was resolved
  TSntpReply Reply = TSntpReply::NoAnswer;
  std::uint8_t Stratum = 0;  // of the reply, when one came whole
  std::uint8_t Mode = 0;
  // Whether the server offers NTS and the exchange was protected by it; why
  // that failed, with NtsRefused; whether the reply was authenticated.
  bool Nts = false;
  TNtsFailure NtsFailure = TNtsFailure::None;
  bool Authenticated = false;
};

}  // namespace talvik
