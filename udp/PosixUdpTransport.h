#pragma once

#include <chrono>

#include "udp/CancelSignal.h"
#include "udp/UdpTransport.h"

namespace talvik {

// IUdpTransport over a POSIX datagram socket. The socket is created at the
// first use, bound to any local address and port, and kept until destruction.
// A host name is looked up on a thread of its own, waited for at most
// LookupTimeout.
class PosixUdpTransport : public IUdpTransport {
 public:
  PosixUdpTransport() = default;
  ~PosixUdpTransport() override;
  PosixUdpTransport(const PosixUdpTransport&) = delete;
  PosixUdpTransport& operator=(const PosixUdpTransport&) = delete;

  TUdpPeer Resolve(const std::string& host, std::uint16_t port) override;
  void DiscardPending() override;
  void Send(const TUdpPeer& to, std::span<const std::uint8_t> datagram) override;
  std::optional<std::size_t> Receive(const TUdpPeer& from, std::span<std::uint8_t> buffer,
                                     std::chrono::milliseconds timeout) override;
  void Cancel() override;

  // How long Resolve waits for the resolver; past it, "Le serveur de noms ne
  // répond pas." (ETIMEDOUT).
  std::chrono::milliseconds LookupTimeout = kLookupTimeout;

 private:
  int Socket();
  // The descriptor Cancel makes readable, made at the first wait. Raises
  // ECANCELED once cancelled.
  int CancelFd();

  int fd_ = -1;
  // Cancel's share, the one part another thread touches.
  TCancelSignal cancel_;
};

}  // namespace talvik
