#pragma once

#include <chrono>

#include "common/DateTime.h"

namespace talvik {

class ISystemClock;
class ITimeZone;

// Two ways of setting the clock from a local time, which differ when the
// time falls on the other side of a change between standard and daylight
// time from now.

// Each takes the time's uncertainty, which goes to the clock as it is
// (ISystemClock::SetUtc).

// Sets the clock to the local time `local`, converted to UTC with the zone's
// rules for that date. True when the system accepted it.
bool SetClockWithRulesOfItsDate(ISystemClock& clock, const ITimeZone& zone, TDateTime local,
                                std::chrono::microseconds uncertainty);

// Sets the clock to `time`: a local time converted with the offset in force
// now, or, with `isUtc`, UTC as it is. True when the system accepted it;
// false, with the clock untouched, when the zone cannot tell its state or
// the system refuses.
bool SetClockWithOffsetInForceNow(ISystemClock& clock, const ITimeZone& zone, TDateTime time,
                                  bool isUtc, std::chrono::microseconds uncertainty);

}  // namespace talvik
