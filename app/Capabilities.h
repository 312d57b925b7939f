#pragma once

#include <string>

namespace talvik {

// The window holds no right of the system: the clock helper (set-clock)
// alone sets the clock, for root and the members of the group talvik-time.

// Drops every capability from the process: the effective, permitted,
// inheritable and ambient sets, and from the bounding set (where allowed)
// all but CAP_SYS_TIME, which the helper started from here must still be
// able to gain. Returns false when the system refused the change.
bool DropCapabilities();

// The warning shown at start when this user may not set the clock through
// `helper`, in French; empty when they may.
std::string ClockRightWarning(const std::string& helper);

}  // namespace talvik
