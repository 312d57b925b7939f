#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sntp/NtpPacket.h"

namespace talvik::test {

// One datagram a server sends back for a request.
struct TOutgoing {
  std::vector<std::uint8_t> Bytes;
  std::chrono::milliseconds After{0};  // counted from the request's arrival
  bool FromOtherPort = false;          // from another port of the server's address
};

// What the server sends for its `index`-th request (from 0), in order.
using TResponder =
    std::function<std::vector<TOutgoing>(const TNtpPacket& request, std::size_t index)>;

// A time server on 127.0.0.1 (any free port) that answers as its responder
// says: any bytes, any number of datagrams, late, or from another port. It
// handles one request at a time, in a thread of its own, so a late answer
// holds back the next request's.
class FaultyNtpServer {
 public:
  explicit FaultyNtpServer(TResponder responder);
  ~FaultyNtpServer();
  FaultyNtpServer(const FaultyNtpServer&) = delete;
  FaultyNtpServer& operator=(const FaultyNtpServer&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  void Run();
  // Waits until `until` unless stopped first; false when stopped.
  bool SleepUntil(std::chrono::steady_clock::time_point until);

  TResponder responder_;
  int fd_ = -1;
  int otherFd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace talvik::test
