#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "udp/PosixUdpTransport.h"

namespace talvik::test {

// The program's own socket, with every host name taken for one loopback
// server of the test's own (its port standing for 123): the window's
// Internet command over a real socket to a ScriptedNtpServer, no name ever
// looked up. It counts the lookups it was asked for.
class RedirectedUdp : public IUdpTransport {
 public:
  explicit RedirectedUdp(std::uint16_t port, std::shared_ptr<std::atomic<int>> lookups = nullptr)
      : port_(port), lookups_(std::move(lookups)) {}

  TUdpPeer Resolve(const std::string&, std::uint16_t) override {
    if (lookups_) ++*lookups_;
    return udp_.Resolve("127.0.0.1", port_);
  }
  void DiscardPending() override { udp_.DiscardPending(); }
  void Send(const TUdpPeer& to, std::span<const std::uint8_t> datagram) override {
    udp_.Send(to, datagram);
  }
  std::optional<std::size_t> Receive(const TUdpPeer& from, std::span<std::uint8_t> buffer,
                                     std::chrono::milliseconds timeout) override {
    return udp_.Receive(from, buffer, timeout);
  }
  void Cancel() override { udp_.Cancel(); }

 private:
  PosixUdpTransport udp_;
  std::uint16_t port_;
  std::shared_ptr<std::atomic<int>> lookups_;
};

}  // namespace talvik::test
