#pragma once

#include "common/DateTime.h"

namespace talvik {

class ISystemClock;
class ITimeZone;

// Sets the clock to the local time `local`, converted to UTC with the zone's
// rules for that date. True when the system accepted it.
bool SetLocalClockPrivileged(ISystemClock& clock, const ITimeZone& zone, TDateTime local);

}  // namespace talvik
