#pragma once

#include <string>
#include <string_view>

#include "netstate/ConnectionState.h"

namespace talvik {

// Where the kernel shows its routing tables and its interfaces. Tests point
// these at fixture files.
struct TRoutingPaths {
  std::string Ipv4Routes = "/proc/net/route";
  std::string Ipv6Routes = "/proc/net/ipv6_route";
  std::string Interfaces = "/sys/class/net";
};

// The message raised when neither routing table can be read.
inline constexpr std::string_view kConnectionStateMissing =
    "Impossible de trouver cette fonction dans la DLL";

// Connected when the kernel has a default route (IPv4 0.0.0.0/0 or IPv6
// ::/0) that is up, not a reject route, on an interface that is up and is not
// the loopback. This is the kernel's own view of the machine's connection:
// nothing is sent to any host.
class TRoutingTableState : public IConnectionState {
 public:
  explicit TRoutingTableState(TRoutingPaths paths = {});

  bool Connected() const override;

 private:
  bool InterfaceUp(const std::string& name) const;

  TRoutingPaths paths_;
};

}  // namespace talvik
