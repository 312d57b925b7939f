#pragma once

#include "common/DateTime.h"

namespace talvik {

class ISystemClock;
class ITimeZone;

// Sets the system clock to `DateHeure`: local time when `GpsTime` is false
// (converted with the offset in force now), UTC when true. True when the
// system accepted it; false, with the clock untouched, when the zone cannot
// tell its state or the system refuses.
bool MiseHeure(ISystemClock& clock, const ITimeZone& zone, TDateTime DateHeure, bool GpsTime);

}  // namespace talvik
