#include "HeldDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "GpsFixtures.h"

namespace talvik::test {

HeldDevice::HeldDevice(const std::string& path, const char* name, bool exclusiveFlag) {
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here: the parent may have threads.
    ::close(ready[0]);
    ::close(release[1]);
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                      (!exclusiveFlag || ::ioctl(fd, TIOCEXCL) == 0);
    const char answer = held ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1 || !held) ::_exit(1);
    char none;
    while (::read(release[0], &none, 1) < 0) {
    }
    // The flag would outlive this holder while the test keeps the device
    // open.
    if (exclusiveFlag) ::ioctl(fd, TIOCNXCL);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  if (child < 0) {
    ::close(ready[0]);
    return;
  }
  pid_ = child;
  pollfd p{ready[0], POLLIN, 0};
  char answer = 'n';
  const bool answered = ::poll(&p, 1, static_cast<int>(kPatience.count())) == 1 &&
                        ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
  if (!answered) {
    ::close(release_);
    release_ = -1;
    ::waitpid(child, nullptr, 0);
    pid_ = -1;
  }
}

HeldDevice::~HeldDevice() {
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace talvik::test
