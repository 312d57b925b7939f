#pragma once

#include <string>

namespace talvik {

// The window holds no right of the system: the clock helper (set-clock)
// alone sets the clock, for root and the members of the group talvik-time.

// The warning shown at start when this user may not set the clock through
// `helper`, in French; empty when they may.
std::string ClockRightWarning(const std::string& helper);

}  // namespace talvik
