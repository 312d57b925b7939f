#pragma once

#include <string>

namespace talvik {

// Whether `host` (trimmed) is one of the servers known to offer Network
// Time Security: every exchange with it is then NTS-protected, or fails.
// Host names compare without regard to case, as the name service does.
bool OffersNts(const std::string& host);

}  // namespace talvik
