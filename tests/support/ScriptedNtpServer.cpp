#include "support/ScriptedNtpServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace talvik::test {
namespace {

constexpr std::uint8_t kVersion3 = 3 << 3;

TNtpStamp Shifted(TNtpStamp stamp, double seconds) {
  const std::uint64_t fixed = (std::uint64_t{stamp.Seconds} << 32 | stamp.Fraction) +
                              static_cast<std::uint64_t>(std::llround(seconds * 4294967296.0));
  return {static_cast<std::uint32_t>(fixed >> 32), static_cast<std::uint32_t>(fixed)};
}

int BoundSocket(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    throw std::runtime_error("bind " + address);
  }
  return fd;
}

void SendTo(int fd, const std::vector<std::uint8_t>& bytes, const sockaddr_in& to) {
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace

std::vector<std::uint8_t> BuildReply(const TNtpPacket& request, const TReplyPlan& plan) {
  TNtpPacket reply;
  reply.Bytes[TNtpPacket::kFlagsOffset] =
      static_cast<std::uint8_t>(plan.Leap << 6 | kVersion3 | (plan.Mode & 0x07));
  reply.Bytes[TNtpPacket::kStratumOffset] = plan.Stratum;
  const TNtpStamp t1 = request.StampAt(TNtpPacket::kTransmitStampOffset);
  reply.SetStampAt(TNtpPacket::kOriginateStampOffset, t1);
  reply.SetStampAt(TNtpPacket::kReceiveStampOffset,
                   plan.Receive.value_or(Shifted(t1, plan.ReceiveAfterSeconds)));
  TNtpStamp t3 = plan.Transmit.value_or(Shifted(t1, plan.TransmitAfterSeconds));
  if (plan.ZeroTransmit) t3 = TNtpStamp{};
  reply.SetStampAt(TNtpPacket::kTransmitStampOffset, t3);
  std::vector<std::uint8_t> bytes(reply.Bytes.begin(), reply.Bytes.end());
  bytes.resize(plan.Size, 0);
  return bytes;
}

ScriptedNtpServer::ScriptedNtpServer() {
  fd_ = BoundSocket("127.0.0.1", 0);
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptedNtpServer::~ScriptedNtpServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  close(fd_);
}

void ScriptedNtpServer::Push(TAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

bool ScriptedNtpServer::WaitHandled(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return handled_ >= count; });
}

bool ScriptedNtpServer::WaitSeen(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void ScriptedNtpServer::Release() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  changed_.notify_all();
}

std::vector<std::uint16_t> ScriptedNtpServer::RequestPorts() const {
  std::lock_guard lock(mutex_);
  return requestPorts_;
}

std::vector<std::vector<std::uint8_t>> ScriptedNtpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedNtpServer::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    // Room for more than a request, to see one that is too long.
    std::vector<std::uint8_t> datagram(512);
    sockaddr_in client{};
    socklen_t length = sizeof client;
    const ssize_t n = recvfrom(fd_, datagram.data(), datagram.size(), 0,
                               reinterpret_cast<sockaddr*>(&client), &length);
    if (n < 0) continue;
    datagram.resize(static_cast<std::size_t>(n));
    TNtpPacket request;
    std::copy_n(datagram.begin(), std::min(datagram.size(), request.Bytes.size()),
                request.Bytes.begin());
    TAnswer answer{.Reply = false};
    {
      std::lock_guard lock(mutex_);
      requestPorts_.push_back(ntohs(client.sin_port));
      requests_.push_back(std::move(datagram));
      if (!script_.empty()) {
        answer = script_.front();
        script_.pop_front();
      }
    }
    changed_.notify_all();
    Answer(answer, request, client);
    {
      std::lock_guard lock(mutex_);
      ++handled_;
    }
    changed_.notify_all();
  }
}

void ScriptedNtpServer::Answer(const TAnswer& answer, const TNtpPacket& request,
                               const sockaddr_in& client) {
  {
    std::unique_lock lock(mutex_);
    if (answer.Held) {
      changed_.wait(lock, [&] { return stop_ || releases_ > 0; });
      if (stop_) return;
      --releases_;
    }
    if (changed_.wait_for(lock, answer.Delay, [&] { return stop_; })) return;
  }
  for (const TStray& stray : answer.StraysFirst) {
    const int fd = BoundSocket(stray.Address, stray.ServerPort ? port_ : 0);
    SendTo(fd, BuildReply(request, stray.Reply), client);
    close(fd);
  }
  if (answer.Reply) SendTo(fd_, BuildReply(request, answer.Plan), client);
}

}  // namespace talvik::test
