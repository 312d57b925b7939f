#pragma once

#include <cstdint>

#include "common/DateTime.h"

namespace talvik {

// Which part of the local zone's rules is in force now.
enum class TZoneState {
  Unknown,          // the system cannot tell
  NoDaylightRules,  // the zone never changes its offset for daylight saving
  Standard,         // standard time in force
  Daylight,         // daylight-saving time in force
};

// The local zone as clock setting needs it. Biases are minutes to add to
// local time to get UTC (positive west of Greenwich).
struct TZoneInfo {
  std::int32_t Bias = 0;
  std::int32_t StandardBias = 0;  // extra bias in standard time
  std::int32_t DaylightBias = 0;  // extra bias in daylight-saving time
  bool HasStandardStart = false;  // the zone defines when standard time starts
  bool HasDaylightStart = false;  // the zone defines when daylight time starts
  TZoneState State = TZoneState::Unknown;
};

// The local time zone. Tests put a fake in its place.
class ITimeZone {
 public:
  virtual ~ITimeZone() = default;

  // The zone's description and the state in force now.
  virtual TZoneInfo Current() const = 0;

  // `utc` converted to local time with the zone's rules for that date.
  virtual TDateTime UtcToLocal(TDateTime utc) const = 0;

  // `local` converted to UTC with the zone's rules for that date. A local
  // time that falls in a gap or an overlap takes the offset in force just
  // before it.
  virtual TDateTime LocalToUtc(TDateTime local) const = 0;
};

}  // namespace talvik
