#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sntp/NtpPacket.h"

namespace talvik::test {

// What a scripted reply carries, relative to the request's own transmit stamp.
struct TReplyPlan {
  std::uint8_t Leap = 0;
  std::uint8_t Mode = 4;  // server
  std::uint8_t Stratum = 2;
  double ReceiveAfterSeconds = 10.0;    // T2 - T1
  // T3 - T1. A hold beyond the receive time needs the answer held as long
  // (TAnswer::Delay): the client refuses a server that claims to have held
  // a request longer than the whole trip took.
  double TransmitAfterSeconds = 10.0;
  bool ZeroTransmit = false;
  std::size_t Size = TNtpPacket::kSize;  // bytes sent; cut or padded with zeros
  // Sent as they are instead of T1 + TransmitAfterSeconds and T1 +
  // ReceiveAfterSeconds.
  std::optional<TNtpStamp> Transmit = std::nullopt;
  std::optional<TNtpStamp> Receive = std::nullopt;
};

// The datagram a server following `plan` sends back for `request`.
std::vector<std::uint8_t> BuildReply(const TNtpPacket& request, const TReplyPlan& plan);

// A datagram sent to the client just before the reply, from another socket.
struct TStray {
  std::string Address;      // a loopback address, e.g. "127.0.0.2"
  bool ServerPort = false;  // from the server's port number, else any port
  TReplyPlan Reply;
};

// How the server answers one request.
struct TAnswer {
  bool Reply = true;  // false: stay silent
  TReplyPlan Plan{};
  std::chrono::milliseconds Delay{0};
  std::vector<TStray> StraysFirst{};
  // Sent only once Release lets it go: one Release for each held answer.
  bool Held = false;
};

// An NTP server on 127.0.0.1 (any free port) that answers each request with
// the next scripted answer, in a thread of its own. Requests beyond the
// script get no answer.
class ScriptedNtpServer {
 public:
  ScriptedNtpServer();
  ~ScriptedNtpServer();
  ScriptedNtpServer(const ScriptedNtpServer&) = delete;
  ScriptedNtpServer& operator=(const ScriptedNtpServer&) = delete;

  std::uint16_t Port() const { return port_; }
  void Push(TAnswer answer);
  // Waits until `count` requests have been handled (answered or not).
  bool WaitHandled(std::size_t count, std::chrono::milliseconds timeout);
  // Waits until `count` datagrams have come, answered yet or not.
  bool WaitSeen(std::size_t count, std::chrono::milliseconds timeout);
  // Lets the next held answer go.
  void Release();
  // Source ports of the requests seen, in order.
  std::vector<std::uint16_t> RequestPorts() const;
  // The requests seen, in order, each datagram whole as it came.
  std::vector<std::vector<std::uint8_t>> Requests() const;

 private:
  void Run();
  void Answer(const TAnswer& answer, const TNtpPacket& request, const sockaddr_in& client);

  int fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TAnswer> script_;
  std::vector<std::uint16_t> requestPorts_;
  std::vector<std::vector<std::uint8_t>> requests_;
  std::size_t handled_ = 0;
  std::size_t releases_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace talvik::test
