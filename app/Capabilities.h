#pragma once

#include <string>

namespace talvik {

// The program needs one right of the system: CAP_SYS_TIME, to set the clock.

// Drops every capability except CAP_SYS_TIME from the process: from the
// bounding set (where allowed), the ambient, inheritable and effective sets,
// and from the permitted set. CAP_SYS_TIME stays permitted when it was; the
// clock layer raises it into the effective set only around its call.
// Returns false when the system refused the change.
bool KeepOnlyClockRight();

// Whether the process holds CAP_SYS_TIME or may raise it (effective or
// permitted).
bool CanSetClock();

// The warning shown at start when the right is missing; `program` is the
// executable's path, for the command that grants it.
std::string MissingClockRightText(const std::string& program);

}  // namespace talvik
