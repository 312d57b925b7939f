#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace talvik::test {

// A bus daemon of the test's own on a socket at `path`, as far as its first
// words: each connection hears OK and a guid in answer to its AUTH line;
// once its questions have come (a GetAll among them), `script` is sent to
// it, and then nothing more, the connection held open until the object
// goes. With no script: a daemon that stalls after its first line, as an
// overloaded or stuck one does. A `piece` size sends the script that many
// bytes at a time, a millisecond apart, so that the reader gets it in parts.
// Connections are served one after another.
class FakeBusSocket {
 public:
  explicit FakeBusSocket(const std::string& path, std::string script = {}, std::size_t piece = 0);
  ~FakeBusSocket();
  FakeBusSocket(const FakeBusSocket&) = delete;
  FakeBusSocket& operator=(const FakeBusSocket&) = delete;

  bool Listening() const { return thread_.joinable(); }
  // How many connections heard the OK.
  int Answered() const { return answered_; }

 private:
  void Serve();
  bool ReadUntil(int fd, std::string& heard, const std::string& part) const;

  std::string script_;
  std::size_t piece_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::vector<int> held_;
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace talvik::test
