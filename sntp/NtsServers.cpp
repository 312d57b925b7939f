#include "sntp/NtsServers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace talvik {
namespace {

// The entries of the server list whose operators offer NTS (key
// establishment on port 4460).
constexpr std::array<std::string_view, 3> kNtsServers = {
    "ptbtime1.ptb.de",
    "ptbtime2.ptb.de",
    "ptbtime3.ptb.de",
};

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool OffersNts(const std::string& host) {
  // A name may end with the root's dot.
  std::string_view name = host;
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return std::any_of(kNtsServers.begin(), kNtsServers.end(),
                     [&](std::string_view known) { return SameName(name, known); });
}

}  // namespace talvik
