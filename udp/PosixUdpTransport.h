#pragma once

#include "udp/UdpTransport.h"

namespace talvik {

// IUdpTransport over a POSIX datagram socket. The socket is created at the
// first use, bound to any local address and port, and kept until destruction.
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

 private:
  int Socket();

  int fd_ = -1;
};

}  // namespace talvik
