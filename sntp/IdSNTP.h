#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "nts/NtsClient.h"
#include "sntp/SntpReply.h"
#include "udp/UdpTransport.h"

namespace talvik {

class ISystemClock;
class ITimeZone;
struct TNtpPacket;
struct TNtpStamp;

// One SNTP exchange (NTP version 3 packet, client mode) with a time server:
// the local clock's offset and the round-trip delay, the server's time, and
// setting the local clock from it.
class TIdSNTP {
 public:
  TIdSNTP(std::unique_ptr<IUdpTransport> udp, ISystemClock& clock, const ITimeZone& zone);
  ~TIdSNTP();

  std::string Host;
  std::uint16_t Port = 123;
  // How long one exchange waits for its reply.
  std::chrono::milliseconds ReceiveTimeout = kReceiveTimeout;

  // One exchange: the server's transmit time as local time, or 0 when no
  // usable reply came. Raises ESocketError on a resolution or socket error.
  TDateTime DateTime();
  // One exchange, then the local clock set from it; false when no usable
  // reply came or the clock refused.
  bool SyncTime();
  // Whom the last exchange asked and what came back: why DateTime gave 0,
  // or that the reply was usable (a false SyncTime is then the clock's).
  const TSntpExchange& LastExchange() const { return FLastExchange; }

  // From any thread: the exchange in progress (its key establishment
  // included) ends at once, and so does every later one, each raising
  // ESocketError ECANCELED.
  void Cancel();
  // The NTS client of the servers that offer NTS: its trust store, its
  // key-establishment port and time-out, its keys and cookies.
  TNtsClient& Nts() { return nts_; }

  TDateTime AdjustmentTime() const;
  TDateTime RoundTripDelay() const;
  bool CheckStratum() const;
  void SetCheckStratum(bool value);

 private:
  // Why `reply` gives no time, Usable when it does.
  TSntpReply Verdict(const TNtpPacket& reply) const;
  // The request `packet` sent, its reply read into it: Usable when one came
  // whole (and, with NTS, authenticated), else why none did.
  TSntpReply ExchangePlain(TNtpPacket& packet);
  // `utcBias` stamps the request in the zone's local time.
  TSntpReply ExchangeWithNts(TNtpPacket& packet, TDateTime utcBias);
  // Sets the clock to the local time `t`, converted with the zone's rules
  // for that date, with the uncertainty of the last exchange's corrected
  // time. True when the system accepted it.
  bool SetLocalClockPrivileged(TDateTime t);
  // Waits for the server's reply to the request stamped `sent`, within
  // ReceiveTimeout: Usable when it came whole, else why none did.
  TSntpReply ReceiveReplyTo(const TUdpPeer& server, const TNtpStamp& sent, TNtpPacket& packet);

  // Local times of the last whole reply (T4, T1, T2, T3) and the offset and
  // delay computed from them, in days.
  TDateTime FDestinationTimestamp = 0;
  TDateTime FLocalClockOffset = 0;
  TDateTime FOriginateTimestamp = 0;
  TDateTime FReceiveTimestamp = 0;
  TDateTime FRoundTripDelay = 0;
  TDateTime FTransmitTimestamp = 0;
  // Refuse replies whose stratum is 0 or above 15.
  bool FCheckStratum = true;
  TSntpExchange FLastExchange;

  std::unique_ptr<IUdpTransport> udp_;
  TNtsClient nts_;
  ISystemClock& clock_;
  const ITimeZone& zone_;
};

}  // namespace talvik
