#include "serial/ExclusiveUse.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace talvik {

bool LockForExclusiveUse(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void EndExclusiveUse(int fd) { ::flock(fd, LOCK_UN); }

// Opened read-only and non-blocking (no wait for carrier), without becoming
// our controlling terminal, and no modem line is set. The kernel still raises
// DTR and RTS on the first open of a port whose speed is not B0, and drops
// them on the last close when HUPCL is set: no open flag prevents that. The
// lock goes with the descriptor.
bool SerialDeviceFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::isatty(fd) == 1 && LockForExclusiveUse(fd);
  ::close(fd);
  return free;
}

}  // namespace talvik
