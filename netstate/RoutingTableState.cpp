#include "netstate/RoutingTableState.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "common/Errors.h"

namespace talvik {

namespace {

// Route flags (linux/route.h, linux/ipv6_route.h) and interface flags
// (linux/if.h), as the kernel prints them in hexadecimal.
constexpr std::uint32_t kRouteUp = 0x0001;
constexpr std::uint32_t kRouteReject = 0x0200;
constexpr std::uint32_t kInterfaceUp = 0x1;
constexpr std::uint32_t kInterfaceLoopback = 0x8;

std::optional<std::uint32_t> ParseHex(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    const unsigned long value = std::stoul(text, &used, 16);
    if (used != text.size() || value > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool AllZeros(const std::string& hex) {
  return !hex.empty() && hex.find_first_not_of('0') == std::string::npos;
}

struct TDefaultRoute {
  std::string Interface;
  std::uint32_t Flags = 0;
};

// /proc/net/route: a header line, then
// Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT.
std::vector<TDefaultRoute> Ipv4DefaultRoutes(std::istream& in) {
  std::vector<TDefaultRoute> routes;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
      continue;
    const auto value = ParseHex(flags);
    if (value && AllZeros(destination) && AllZeros(mask)) routes.push_back({iface, *value});
  }
  return routes;
}

// /proc/net/ipv6_route, no header:
// destination prefix source prefix next-hop metric refcnt use flags iface.
std::vector<TDefaultRoute> Ipv6DefaultRoutes(std::istream& in) {
  std::vector<TDefaultRoute> routes;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refcnt, use, flags,
        iface;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
          refcnt >> use >> flags >> iface))
      continue;
    const auto value = ParseHex(flags);
    if (value && AllZeros(destination) && AllZeros(prefix)) routes.push_back({iface, *value});
  }
  return routes;
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace

TRoutingTableState::TRoutingTableState(TRoutingPaths paths) : paths_(std::move(paths)) {}

bool TRoutingTableState::Connected() const {
  std::vector<TDefaultRoute> routes;
  bool readable = false;
  if (std::ifstream in(paths_.Ipv4Routes); in) {
    readable = true;
    routes = Ipv4DefaultRoutes(in);
  }
  if (std::ifstream in(paths_.Ipv6Routes); in) {
    readable = true;
    for (auto& r : Ipv6DefaultRoutes(in)) routes.push_back(std::move(r));
  }
  if (!readable) throw EPlatformError(std::string(kConnectionStateMissing));

  for (const auto& route : routes) {
    const bool usable = (route.Flags & kRouteUp) != 0 && (route.Flags & kRouteReject) == 0;
    if (usable && InterfaceUp(route.Interface)) return true;
  }
  return false;
}

// An interface counts when it is administratively up and is not a loopback.
// Its flags tell both; where they cannot be read, its operational state
// decides, and the loopback is known by name.
bool TRoutingTableState::InterfaceUp(const std::string& name) const {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return false;
  const std::string dir = paths_.Interfaces + "/" + name;
  if (const auto flags = ReadFirstLine(dir + "/flags")) {
    const auto value = ParseHex(flags->rfind("0x", 0) == 0 ? flags->substr(2) : *flags);
    return value && (*value & kInterfaceUp) != 0 && (*value & kInterfaceLoopback) == 0;
  }
  if (name == "lo") return false;
  const auto state = ReadFirstLine(dir + "/operstate");
  return state && *state == "up";
}

}  // namespace talvik
