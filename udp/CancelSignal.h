#pragma once

#include <chrono>
#include <mutex>

namespace talvik {

// The end of a blocking network call, asked from another thread: once
// Cancel has been called, Fd() is readable for every wait, and every later
// Fd() raises ESocketError ECANCELED ("Opération annulée.").
class TCancelSignal {
 public:
  TCancelSignal() = default;
  ~TCancelSignal();
  TCancelSignal(const TCancelSignal&) = delete;
  TCancelSignal& operator=(const TCancelSignal&) = delete;

  // From any thread.
  void Cancel();
  // The descriptor to wait on beside the socket, made at the first call.
  // Raises ECANCELED once cancelled.
  int Fd();

 private:
  std::mutex mutex_;
  bool cancelled_ = false;
  int fd_ = -1;
};

// Waits until `fd` is ready for `events` or `deadline` passes; false on
// time-out. Raises ECANCELED as soon as `cancelFd` is readable.
bool WaitReady(int fd, short events, int cancelFd, std::chrono::steady_clock::time_point deadline);

}  // namespace talvik
