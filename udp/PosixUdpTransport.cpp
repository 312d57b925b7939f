#include "udp/PosixUdpTransport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/Errors.h"
#include "udp/CancelSignal.h"
#include "udp/HostLookup.h"
#include "udp/SocketErrorText.h"

namespace talvik {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in ToSockaddr(const TUdpPeer& peer) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = peer.Address;
  sa.sin_port = peer.Port;
  return sa;
}

bool WaitReadable(int fd, int cancelFd, Clock::time_point deadline) {
  return WaitReady(fd, POLLIN, cancelFd, deadline);
}

}  // namespace

PosixUdpTransport::~PosixUdpTransport() {
  if (fd_ >= 0) ::close(fd_);
}

void PosixUdpTransport::Cancel() { cancel_.Cancel(); }

int PosixUdpTransport::CancelFd() { return cancel_.Fd(); }

int PosixUdpTransport::Socket() {
  if (fd_ >= 0) return fd_;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) RaiseSocketErrno(errno);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    const int e = errno;
    ::close(fd);
    RaiseSocketErrno(e);
  }
  fd_ = fd;
  return fd_;
}

TUdpPeer PosixUdpTransport::Resolve(const std::string& host, std::uint16_t port) {
  const int cancelFd = CancelFd();
  // An empty name is no host: refused here rather than handed to the resolver.
  if (host.empty()) throw ESocketError(EAI_NONAME, ResolverErrorText(EAI_NONAME));
  TUdpPeer peer;
  peer.Port = htons(port);
  // A dotted address needs no resolver, nor a thread to wait for it.
  in_addr numeric{};
  if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
    peer.Address = numeric.s_addr;
    return peer;
  }
  const THostLookup lookup(host);
  if (!WaitReadable(lookup.ReadyFd(), cancelFd, Clock::now() + LookupTimeout)) {
    RaiseLookupTimeout();
  }
  peer.Address = lookup.Address();
  return peer;
}

void PosixUdpTransport::DiscardPending() {
  CancelFd();
  const int fd = Socket();
  std::uint8_t scrap[1];
  for (;;) {
    const ssize_t n = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC);
    if (n >= 0) continue;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    RaiseSocketErrno(errno);
  }
}

void PosixUdpTransport::Send(const TUdpPeer& to, std::span<const std::uint8_t> datagram) {
  CancelFd();
  const int fd = Socket();
  const sockaddr_in sa = ToSockaddr(to);
  for (;;) {
    const ssize_t n = ::sendto(fd, datagram.data(), datagram.size(), 0,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n >= 0) return;
    if (errno != EINTR) RaiseSocketErrno(errno);
  }
}

std::optional<std::size_t> PosixUdpTransport::Receive(const TUdpPeer& from,
                                                      std::span<std::uint8_t> buffer,
                                                      std::chrono::milliseconds timeout) {
  const int cancelFd = CancelFd();
  const int fd = Socket();
  const auto deadline = Clock::now() + timeout;
  while (WaitReadable(fd, cancelFd, deadline)) {
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // MSG_TRUNC makes the kernel report the datagram's real length, so an
    // oversized one is seen instead of silently cut to the buffer's size.
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      RaiseSocketErrno(errno);
    }
    const bool fromServer = sender.sin_family == AF_INET &&
                            sender.sin_addr.s_addr == from.Address && sender.sin_port == from.Port;
    if (!fromServer) continue;
    if (static_cast<std::size_t>(n) > buffer.size()) RaiseSocketErrno(EMSGSIZE);
    return static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace talvik
