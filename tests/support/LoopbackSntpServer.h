#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace talvik::test {

// An SNTP server of the test's own on a loopback address, port 123 (binding
// it needs root, in the machine's namespaces or in a user namespace of the
// test's own). It answers each request in turn as its script says; past the
// script's end it repeats the last entry. Its clock is the real one shifted
// by `offsetSeconds`; it stamps a request as received on that clock, holds
// it `holdSeconds` (a real wait, one request at a time) and stamps its
// answer as sent then.
class LoopbackSntpServer {
 public:
  enum class Reply { Good, Stratum0 };

  LoopbackSntpServer(const std::string& address, double offsetSeconds, double holdSeconds,
                     std::vector<Reply> script);
  ~LoopbackSntpServer();

  // False when the address could not be bound; `Error` says why.
  bool Running() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  int Requests() const { return requests_.load(); }

 private:
  void Serve();

  int fd_ = -1;
  std::string error_;
  double offsetSeconds_;
  double holdSeconds_;
  std::vector<Reply> script_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace talvik::test
