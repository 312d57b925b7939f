#include "clock/LocalClock.h"

#include <optional>

#include "clock/SystemClock.h"
#include "timezone/TimeZone.h"
#include "timezone/ZoneOffset.h"

namespace talvik {

bool SetClockWithRulesOfItsDate(ISystemClock& clock, const ITimeZone& zone, TDateTime local,
                                std::chrono::microseconds uncertainty) {
  // One setting is enough on Linux: the kernel keeps only UTC and itself
  // wakes every timer that waits on the wall clock, so nothing is broadcast.
  return clock.SetUtc(DecodeDateTime(zone.LocalToUtc(local)), uncertainty);
}

bool SetClockWithOffsetInForceNow(ISystemClock& clock, const ITimeZone& zone, TDateTime time,
                                  bool isUtc, std::chrono::microseconds uncertainty) {
  const TZoneInfo info = zone.Current();
  TDateTime utc = time;
  if (!isUtc) {
    const std::optional<int> bias = BiasInForce(info);
    if (!bias) return false;
    utc += *bias / kMinutesPerDay;
  }
  return clock.SetUtc(DecodeDateTime(utc), uncertainty);
}

}  // namespace talvik
