#pragma once

#include <cstdint>
#include <string>

namespace talvik::test {

// A TCP server on `address`:`port` that takes connections (the kernel
// completes them from its backlog) and never says a word: a key-
// establishment server that does not answer.
class SilentListener {
 public:
  SilentListener(const std::string& address, std::uint16_t port);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool Listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

}  // namespace talvik::test
