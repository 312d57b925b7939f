/*
 * Drives the far end of a pty with blocking-style calls that have time limits, though its
 * descriptor is non-blocking. The constructor sets the line up before any other code can open it
 * by path. Write and Read each fix one deadline at the start and wait in poll for what remains of
 * it. After CloseFar both fail at once.
 */
#include "PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace talvik::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting for ever. Fractions round
// down, so 0.4 ms left counts as 0.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyPair::PtyPair(bool keepDeviceOpen) {
  int device = -1;
  char name[128] = {};
  if (::openpty(&farFd_, &device, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  devicePath_ = name;
  termios tio{};
  ::tcgetattr(device, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(device, TCSANOW, &tio);
  ::fcntl(farFd_, F_SETFL, ::fcntl(farFd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(farFd_, F_SETFD, FD_CLOEXEC);
  if (keepDeviceOpen) {
    ::fcntl(device, F_SETFD, FD_CLOEXEC);
    deviceFd_ = device;
  } else {
    ::close(device);
  }
}

PtyPair::~PtyPair() {
  CloseFar();
  if (deviceFd_ >= 0) ::close(deviceFd_);
}

bool PtyPair::Write(const std::string& bytes, std::chrono::milliseconds timeout) {
  if (farFd_ < 0) return false;
  const auto deadline = Clock::now() + timeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(farFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A full buffer or a signal falls through to the wait below. False can follow a partial write.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{farFd_, POLLOUT, 0};
    if (RemainingMs(deadline) == 0 || ::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
  }
  return true;
}

std::vector<std::uint8_t> PtyPair::Read(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> got;
  const auto deadline = Clock::now() + timeout;
  while (farFd_ >= 0 && got.size() < count) {
    pollfd p{farFd_, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(deadline)) <= 0) break;
    std::uint8_t buffer[256];
    // Takes no more than asked: a count of 300 is read as at most 256, then the remainder.
    ssize_t n = ::read(farFd_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

void PtyPair::CloseFar() {
  if (farFd_ >= 0) ::close(farFd_);
  farFd_ = -1;
}

}  // namespace talvik::test
