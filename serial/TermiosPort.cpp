#include "serial/TermiosPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/PollUntil.h"
#include "serial/ExclusiveUse.h"

namespace talvik {

namespace {

struct TSpeed {
  std::uint32_t baud;
  speed_t constant;
};

constexpr TSpeed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Opens the device node itself: read-write, never created, not as our
// controlling terminal, and without waiting for a carrier (O_NONBLOCK; the
// blocking mode is restored once it is open).
int OpenNode(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Exclusive use. TIOCEXCL alone does not stop root from opening the device a
// second time; the advisory lock does. True in `setExclusive` when the
// terminal's exclusive flag was clear and this call set it: it is ours to
// clear again.
bool TakeExclusive(int fd, bool& setExclusive) {
  if (!LockForExclusiveUse(fd)) return false;
  int wasExclusive = 0;
  const bool known = ::ioctl(fd, TIOCGEXCL, &wasExclusive) == 0;
  setExclusive = known && wasExclusive == 0 && ::ioctl(fd, TIOCEXCL) == 0;
  return true;
}

bool MakeBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

std::optional<speed_t> BaudToSpeed(std::uint32_t baud) {
  for (const TSpeed& s : kSpeeds) {
    if (s.baud == baud) return s.constant;
  }
  return std::nullopt;
}

TSerialOpenFailure SerialOpenFailureOf(int errorNumber) {
  switch (errorNumber) {
    case 0:
      return TSerialOpenFailure::None;
    // The node is gone, or stays without its device: a USB adapter unplugged
    // while the node lingers, a pseudo-terminal whose far side has closed.
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
      return TSerialOpenFailure::Gone;
    case EACCES:
    case EPERM:
      return TSerialOpenFailure::NoPermission;
    // EBUSY: the terminal's exclusive flag, set by its holder. EWOULDBLOCK:
    // the advisory lock, taken by another opener.
    case EBUSY:
    case EWOULDBLOCK:
      return TSerialOpenFailure::InUse;
    case ENOTTY:
      return TSerialOpenFailure::NotATerminal;
    default:
      return TSerialOpenFailure::Other;
  }
}

TSerialOpening TryOpenSerialPort(const std::string& path) {
  const auto failed = [](int errorNumber) {
    return TSerialOpening{nullptr, SerialOpenFailureOf(errorNumber), errorNumber};
  };
  int fd = OpenNode(path);
  if (fd < 0) return failed(errno);
  bool setExclusive = false;
  int error = 0;
  if (!::isatty(fd)) {
    error = ENOTTY;
  } else if (!TakeExclusive(fd, setExclusive)) {
    // EWOULDBLOCK when another opener holds the lock.
    error = errno != 0 ? errno : EWOULDBLOCK;
  } else if (!MakeBlocking(fd)) {
    error = errno != 0 ? errno : EINVAL;
  }
  if (error != 0) {
    if (setExclusive) ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return failed(error);
  }
  return {std::make_unique<TTermiosPort>(fd, setExclusive), TSerialOpenFailure::None, 0};
}

std::unique_ptr<ISerialPort> OpenSerialPort(const std::string& path) {
  return TryOpenSerialPort(path).Port;
}

TTermiosPort::TTermiosPort(int fd, bool clearExclusiveOnClose)
    : fd_(fd), clearExclusive_(clearExclusiveOnClose) {}

TTermiosPort::~TTermiosPort() { Close(); }

bool TTermiosPort::Configure(std::uint32_t baud) {
  std::optional<speed_t> speed = BaudToSpeed(baud);
  if (!speed) return false;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return false;
  // Raw bytes both ways: no echo, no line editing, no translation of CR or
  // NL, no signals. Input flags are cleared whole: a break or a framing error
  // then reads as a NUL byte like any other (no IGNBRK, no PARMRK marks, no
  // BRKINT signal), and NUL bytes are passed on.
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  // 8 data bits, no parity, one stop bit, no hardware flow control; CLOCAL
  // so that a missing carrier never blocks, CREAD to receive.
  tio.c_cflag = CS8 | CLOCAL | CREAD;
  // A read returns as soon as a byte is there, or after 100 ms without one.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 1;
  if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) return false;
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  // DTR and RTS held off. A pseudo-terminal has no modem lines and refuses
  // the request; that is no fault of the line.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIC, &lines);
  return true;
}

bool TTermiosPort::Purge() { return ::tcflush(fd_, TCIOFLUSH) == 0; }

std::ptrdiff_t TTermiosPort::Read(std::uint8_t* buffer, std::size_t size) {
  ssize_t n = ::read(fd_, buffer, size);
  return n < 0 ? -1 : n;
}

std::ptrdiff_t TTermiosPort::Write(const std::uint8_t* buffer, std::size_t size, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The descriptor blocks, and stays so: its flags are shared with the
  // reader thread, whose reads wait by the line's own time-out. A blocking
  // write of more than the line has room for waits until the far end takes
  // the rest, and only a signal ends that wait. The line tells no more than
  // that it has room for a byte (POLLOUT), so the bytes go one a write, each
  // after a wait for room within what is left of the time-out: the write as
  // a whole ends by it. At a serial line's pace the extra calls cost nothing.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    pollfd p{fd_, POLLOUT, 0};
    if (PollUntil(&p, 1, deadline) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
      return -1;
    const ssize_t n = ::write(fd_, buffer + done, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return -1;
    ++done;
  }
  return static_cast<std::ptrdiff_t>(done);
}

std::int32_t TTermiosPort::QueueCount(unsigned long request) {
  int count = 0;
  if (::ioctl(fd_, request, &count) != 0) return -1;
  return count;
}

std::int32_t TTermiosPort::InQueue() { return QueueCount(TIOCINQ); }

std::int32_t TTermiosPort::OutQueue() { return QueueCount(TIOCOUTQ); }

bool TTermiosPort::HungUp() {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TTermiosPort::Close() {
  if (fd_ < 0) return true;
  // The device is left as it was found. The terminal's exclusive flag
  // outlives this descriptor while another program holds the device open,
  // and would make that program's next open fail with EBUSY. The lock goes
  // with the last descriptor of this opening, which a forked child could
  // still hold: it is released here.
  if (clearExclusive_) ::ioctl(fd_, TIOCNXCL);
  EndExclusiveUse(fd_);
  // Not retried on EINTR: Linux releases the descriptor even when close
  // reports EINTR, and a retry could close a descriptor another thread has
  // just been given.
  int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

}  // namespace talvik
