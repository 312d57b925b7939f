#include "clock/LocalClock.h"

#include "clock/SystemClock.h"
#include "timezone/TimeZone.h"

namespace talvik {

bool SetLocalClockPrivileged(ISystemClock& clock, const ITimeZone& zone, TDateTime local) {
  // One setting is enough on Linux: the kernel keeps only UTC and itself
  // wakes every timer that waits on the wall clock, so nothing is broadcast.
  return clock.SetUtc(DecodeDateTime(zone.LocalToUtc(local)));
}

}  // namespace talvik
