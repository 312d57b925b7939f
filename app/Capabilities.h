#pragma once

#include <string>

namespace talvik {

// The warning shown at start when the right is missing; `program` is the
// executable's path, for the command that grants it.
std::string MissingClockRightText(const std::string& program);

}  // namespace talvik
