#pragma once

#include <chrono>

#include "common/DateTime.h"

namespace talvik {

// How far a time an exchange gives may be from the server's own, either way:
// what a setting from it tells the system (ISystemClock::SetUtc). The
// durations are an exchange's, in days; one that is not finite gives
// kUncertaintyUnknown.

// The corrected time SyncTime sets, originate + offset + delay. The offset
// is off by at most half the round trip (the two ways may differ by that
// much); the sum stands for the moment the reply came less the server's hold
// (its transmit less its receive time); the stamps, cut to the millisecond,
// and the calendar time, rounded to it, add at most 2 ms more.
std::chrono::microseconds CorrectedTimeUncertainty(TDateTime roundTripDelay, TDateTime serverHold);

// The server's transmit time, set as it came: the reply took at most the
// whole round trip to arrive, and the cut and the rounding add 2 ms.
std::chrono::microseconds TransmitTimeUncertainty(TDateTime roundTripDelay);

}  // namespace talvik
