/*
 * Uses a non-blocking pipe as the source of changes: Signal writes a byte, which makes the read
 * end readable until TakeChanges drains it.
 */
#include "FakeDeviceWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace talvik::test {

FakeDeviceWatch::FakeDeviceWatch() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  read_ = fds[0];
  write_ = fds[1];
}

FakeDeviceWatch::~FakeDeviceWatch() {
  ::close(read_);
  ::close(write_);
}

void FakeDeviceWatch::Signal() {
  const char change = 'c';
  if (::write(write_, &change, 1) != 1) throw std::runtime_error("pipe full");
}

// Several signals before one call count as one change. O_NONBLOCK makes reading the empty pipe
// fail, which ends the loop instead of hanging.
bool FakeDeviceWatch::TakeChanges() {
  ++taken_;
  bool changed = false;
  char buffer[64];
  while (::read(read_, buffer, sizeof buffer) > 0) changed = true;
  return changed;
}

}  // namespace talvik::test
