#include "netstate/RouteWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace talvik {

namespace {

class TNetlinkRouteWatch final : public IRouteWatch {
 public:
  explicit TNetlinkRouteWatch(int fd) : fd_(fd) {}
  ~TNetlinkRouteWatch() override {
    // Not retried on EINTR: the descriptor is released whatever close says.
    ::close(fd_);
  }
  TNetlinkRouteWatch(const TNetlinkRouteWatch&) = delete;
  TNetlinkRouteWatch& operator=(const TNetlinkRouteWatch&) = delete;

  int Descriptor() const override { return fd_; }

  // The messages' contents do not matter: any of these groups' news may
  // change the one answer the state gives, which is read again whole.
  bool TakeChanges() override {
    bool changed = false;
    std::array<char, 8192> buffer;
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0) {
        changed = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The kernel dropped messages that did not fit: something changed.
      if (n < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      return changed;
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<IRouteWatch> WatchRoutes() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return nullptr;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TNetlinkRouteWatch>(fd);
}

}  // namespace talvik
