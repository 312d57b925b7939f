#include "udp/CancelSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/PollUntil.h"
#include "udp/SocketErrorText.h"

namespace talvik {

TCancelSignal::~TCancelSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void TCancelSignal::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (fd_ < 0) return;
  // The count stays above 0: every wait, from now on, sees it at once.
  const std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

int TCancelSignal::Fd() {
  std::lock_guard lock(mutex_);
  if (cancelled_) RaiseSocketErrno(ECANCELED);
  if (fd_ < 0) {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) RaiseSocketErrno(errno);
  }
  return fd_;
}

bool WaitReady(int fd, short events, int cancelFd, std::chrono::steady_clock::time_point deadline) {
  pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
  const int r = PollUntil(p, 2, deadline);
  if (r < 0) RaiseSocketErrno(errno);
  if (r > 0 && p[1].revents != 0) RaiseSocketErrno(ECANCELED);
  return r > 0;
}

}  // namespace talvik
