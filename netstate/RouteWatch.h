#pragma once

#include <memory>

namespace talvik {

// Tells when the kernel's links or routes may have changed: an interface
// that comes, goes, goes up or down, or an IPv4 or IPv6 route added or
// removed. The caller waits for its descriptor to become readable (on its
// event loop), then takes what came, and reads the connection state again
// when that says so. Nothing polls.
class IRouteWatch {
 public:
  virtual ~IRouteWatch() = default;
  // Readable while changes wait to be taken.
  virtual int Descriptor() const = 0;
  // Takes every message waiting, without blocking. True when one came (or
  // the kernel dropped some, the socket's queue being full).
  virtual bool TakeChanges() = 0;
};

// A route netlink socket of the link and route groups. Null when the system
// gives none (netlink refused): the state is then read only at start and
// when the GPS link closes.
std::unique_ptr<IRouteWatch> WatchRoutes();

}  // namespace talvik
