#pragma once

#include <string>

namespace talvik::test {

inline constexpr char kCapsh[] = "/usr/sbin/capsh";
// The status, and the word printed, of a shell that could still gain the
// right: it ran nothing.
inline constexpr int kClockRightStillHeldStatus = 99;
inline constexpr char kClockRightStillHeld[] = "CLOCK-RIGHT-STILL-HELD";

// The shell command that runs the shell command `command` without
// CAP_SYS_TIME in its bounding set, so that nothing it starts can gain the
// right to set the clock, whatever the files it runs carry. It checks the
// drop first, and stops there if the right could still be gained. Needs
// capsh (package libcap2-bin).
std::string WithoutClockRight(const std::string& command);

}  // namespace talvik::test
