#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/DateTime.h"

namespace talvik {

class ISystemClock;
class ITimeZone;
class IUdpTransport;

// One SNTP exchange (NTP version 3 packet, client mode) with a time server:
// the local clock's offset and the round-trip delay, the server's time, and
// setting the local clock from it.
//
// PUBLIC INTERFACE FIXED HERE; the SNTP work fills in the private part and
// may add what the exchange needs.
class TIdSNTP {
 public:
  TIdSNTP(std::unique_ptr<IUdpTransport> udp, ISystemClock& clock, const ITimeZone& zone);
  ~TIdSNTP();

  std::string Host;
  std::uint16_t Port = 123;

  // One exchange: the server's transmit time as local time, or 0 when no
  // usable reply came. Raises ESocketError on a resolution or socket error.
  TDateTime DateTime();
  // One exchange, then the local clock set from it; false when no usable
  // reply came or the clock refused.
  bool SyncTime();

  TDateTime AdjustmentTime() const;
  TDateTime RoundTripDelay() const;
  bool CheckStratum() const;
  void SetCheckStratum(bool value);
};

}  // namespace talvik
