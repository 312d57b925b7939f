/*
 * Sets a clock to a UTC time, or to a local one shifted by the current bias, whatever date it
 * carries.
 */
#include "clock/MiseHeure.h"

#include <optional>

#include "clock/SystemClock.h"
#include "timezone/TimeZone.h"
#include "timezone/ZoneOffset.h"

namespace talvik {

bool MiseHeure(ISystemClock& clock, const ITimeZone& zone, TDateTime DateHeure, bool GpsTime) {
  const TZoneInfo info = zone.Current();
  TDateTime utc = DateHeure;
  if (!GpsTime) {
    const std::optional<int> bias = BiasInForce(info);
    if (!bias) return false;
    // A bias of -60 turns 12:00 into 11:00.
    utc += *bias / kMinutesPerDay;
  }
  return clock.SetUtc(DecodeDateTime(utc));
}

}  // namespace talvik
