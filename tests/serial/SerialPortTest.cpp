/*
 * Checks how serial ports are opened, held, configured, read and written, using pseudo-terminals
 * in place of hardware. The port opens the device path of a PtyPair, the test plays the receiver
 * on the far side, and DeviceFd() shows the same terminal's settings and flags from outside the
 * port. The TermiosPort tests that move bytes call Configure() first, since the raw mode and the
 * read time-out come from there. Some cases depend on the user id, because root passes checks that
 * stop other users.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <utility>
#include <vector>

#include "serial/SerialPort.h"
#include "serial/TermiosPort.h"
#include "support/ChildProcess.h"
#include "support/HeldDevice.h"
#include "support/Prerequisite.h"
#include "support/PtyPair.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

// Gathers up to `size` bytes over several reads, since one read may return only part of what was
// sent. A result of 0 or less is simply tried again until the deadline, so an error shows only as
// a count below `size`. The deadline is tested between reads, so the call can overrun `patience`
// by the length of one read.
std::ptrdiff_t ReadWithin(ISerialPort& port, std::uint8_t* buffer, std::size_t size,
                          std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::ptrdiff_t total = 0;
  while (static_cast<std::size_t>(total) < size && std::chrono::steady_clock::now() < deadline) {
    std::ptrdiff_t n = port.Read(buffer + total, size - total);
    if (n > 0) total += n;
  }
  return total;
}

TEST(BaudToSpeed, MapsTheOfferedSpeedsAndRefusesOthers) {
  struct Row {
    std::uint32_t baud;
    // 4801 shows that a near miss is not rounded to 4800. 0 must be refused as well: termios has a
    // B0, but it means hanging up the line.
    bool known;
  } rows[] = {{300, true},  {600, true},    {1200, true},  {2400, true},  {4800, true},
              {9600, true}, {19200, true},  {38400, true}, {57600, true}, {115200, true},
              {0, false},   {12345, false}, {4801, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.baud);
    EXPECT_EQ(BaudToSpeed(r.baud).has_value(), r.known);
  }
  EXPECT_EQ(*BaudToSpeed(4800), B4800);
  EXPECT_EQ(*BaudToSpeed(115200), B115200);
}

TEST(OpenSerialPort, OpensATerminalOnly) {
  PtyPair pty;
  EXPECT_NE(OpenSerialPort(pty.DevicePath()), nullptr);

  const std::string missing =
      (std::filesystem::temp_directory_path() / "talvik-no-such-tty").string();
  EXPECT_EQ(OpenSerialPort(missing), nullptr);
  // The temporary directory is normally writable, so an opening that creates files would leave an
  // ordinary file at this path.
  EXPECT_FALSE(std::filesystem::exists(missing)) << "never created";
  // /dev/null opens without error, so this refusal has to come from a check made after the open.
  EXPECT_EQ(OpenSerialPort("/dev/null"), nullptr) << "not a terminal";
}

TEST(OpenSerialPort, IsExclusiveThroughTheAdvisoryLock) {
  PtyPair pty;
  {
    auto first = OpenSerialPort(pty.DevicePath());
    ASSERT_NE(first, nullptr);
    // A flock lock belongs to the open file description and not to the process, so a second
    // opening within the same process can be refused like one from another program.
    EXPECT_EQ(OpenSerialPort(pty.DevicePath()), nullptr) << "held by the first";
    // What any other program testing availability does. Only root gets
    // past the terminal's exclusive flag; the lock stops it then.
    int other = ::open(pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (::geteuid() != 0) {
      EXPECT_LT(other, 0);
      EXPECT_EQ(errno, EBUSY);
    } else {
      ASSERT_GE(other, 0);
      EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    if (other >= 0) ::close(other);
  }
  EXPECT_NE(OpenSerialPort(pty.DevicePath()), nullptr) << "released on close";

  // This opener sets no exclusive flag, so the lock alone has to stop the port. If the open
  // failed, flock on -1 would fail too and the next assertion would catch it.
  int holder = ::open(pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(OpenSerialPort(pty.DevicePath()), nullptr) << "held by another opener";
  ::close(holder);
}

TEST(SerialOpenFailureOf, NamesTheCauseOfEachError) {
  struct Row {
    const char* name;
    int error;
    TSerialOpenFailure failure;
  };
  // InUse has two sources: EBUSY comes from the open itself, EWOULDBLOCK from a lock attempt that
  // does not wait. EMFILE stands for errors without a cause of their own.
  const Row rows[] = {
      {"no error", 0, TSerialOpenFailure::None},
      {"node removed", ENOENT, TSerialOpenFailure::Gone},
      {"node without its device", ENODEV, TSerialOpenFailure::Gone},
      {"no such device address", ENXIO, TSerialOpenFailure::Gone},
      {"hung-up line", EIO, TSerialOpenFailure::Gone},
      {"permission", EACCES, TSerialOpenFailure::NoPermission},
      {"operation not permitted", EPERM, TSerialOpenFailure::NoPermission},
      {"exclusive flag of the terminal", EBUSY, TSerialOpenFailure::InUse},
      {"advisory lock taken", EWOULDBLOCK, TSerialOpenFailure::InUse},
      {"not a terminal", ENOTTY, TSerialOpenFailure::NotATerminal},
      {"anything else", EMFILE, TSerialOpenFailure::Other},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SerialOpenFailureOf(r.error), r.failure);
  }
}

// The failure and the system's error number of each way an opening fails.
TEST(TryOpenSerialPort, TellsWhyAnOpeningFailed) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "talvik-no-such-tty").string();
  TSerialOpening opening = TryOpenSerialPort(missing);
  EXPECT_EQ(opening.Port, nullptr);
  EXPECT_EQ(opening.Failure, TSerialOpenFailure::Gone);
  EXPECT_EQ(opening.Errno, ENOENT);

  opening = TryOpenSerialPort("/dev/null");
  EXPECT_EQ(opening.Port, nullptr);
  EXPECT_EQ(opening.Failure, TSerialOpenFailure::NotATerminal);
  EXPECT_EQ(opening.Errno, ENOTTY);

  PtyPair pty;
  {
    test::HeldDevice other(pty.DevicePath(), "holder");
    ASSERT_GT(other.Pid(), 0);
    opening = TryOpenSerialPort(pty.DevicePath());
    EXPECT_EQ(opening.Port, nullptr);
    EXPECT_EQ(opening.Failure, TSerialOpenFailure::InUse);
    // EWOULDBLOCK shows that the lock refused the opening; the terminal's exclusive flag would
    // have given EBUSY.
    EXPECT_EQ(opening.Errno, EWOULDBLOCK);
  }
  opening = TryOpenSerialPort(pty.DevicePath());
  ASSERT_NE(opening.Port, nullptr) << "free again once the holder has gone";
  EXPECT_EQ(opening.Failure, TSerialOpenFailure::None);
  EXPECT_EQ(opening.Errno, 0);
  // Closed before the far side goes, so that the next opening cannot fail merely because this one
  // still holds the device.
  opening.Port.reset();

  // The receiver's side closes: the kernel removes the device's node.
  const std::string path = pty.DevicePath();
  pty.CloseFar();
  opening = TryOpenSerialPort(path);
  EXPECT_EQ(opening.Port, nullptr);
  // The error number is only printed, because several of them count as Gone, ENOENT and EIO among
  // others.
  EXPECT_EQ(opening.Failure, TSerialOpenFailure::Gone) << opening.Errno;
}

// What an account without the right, or another user's holder, gets: root
// passes both the node's permissions and the terminal's exclusive flag, so
// these run in a child as nobody.
TEST(TryOpenSerialPort, TellsARefusalAndAnExclusiveHolderApart) {
  if (::geteuid() != 0) {
    TALVIK_PREREQUISITE_MISSING() << "runs as root: the cases take another user's identity";
  }
  PtyPair refused;
  // With root as owner and mode 0600, nobody has neither read nor write permission, which makes
  // the open fail with EACCES.
  ASSERT_EQ(::chown(refused.DevicePath().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(refused.DevicePath().c_str(), 0600), 0);
  PtyPair held;
  // Mode 0666 lets every user past the permissions, so that only the holder's exclusive flag is
  // left to refuse nobody.
  ASSERT_EQ(::chmod(held.DevicePath().c_str(), 0666), 0);
  test::HeldDevice holder(held.DevicePath(), "holder", true);
  ASSERT_GT(holder.Pid(), 0);

  // The identity change cannot be undone, so it happens in a child. A failed expectation there
  // would not reach this process's test result, so the child reports by exit status; 100 means
  // that the identity change itself failed.
  const int status = test::ExitStatusInChild([&] {
    // The user id goes last: without root's identity the process could no longer change its
    // groups. Setting the real, effective and saved ids together leaves no way back to root.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      return 100;
    const TSerialOpening noRight = TryOpenSerialPort(refused.DevicePath());
    if (noRight.Port || noRight.Failure != TSerialOpenFailure::NoPermission ||
        noRight.Errno != EACCES)
      return 1;
    const TSerialOpening busy = TryOpenSerialPort(held.DevicePath());
    if (busy.Port || busy.Failure != TSerialOpenFailure::InUse || busy.Errno != EBUSY) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: the refusal, 2: the exclusive holder";
}

// Returns -1 when the flag cannot be read, so that a failed ioctl matches neither 0 nor 1 in the
// expectations.
int ExclusiveFlag(int fd) {
  int exclusive = -1;
  return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
}

// The terminal's exclusive flag is set for the opening and cleared when it
// ends, unless the device carried it before: then it is left set.
TEST(OpenSerialPort, LeavesTheExclusiveFlagAsItFoundIt) {
  PtyPair pty;
  {
    auto port = OpenSerialPort(pty.DevicePath());
    ASSERT_NE(port, nullptr);
    // The flag belongs to the terminal and not to one descriptor, so the fixture's own descriptor
    // sees what the port has set.
    EXPECT_EQ(ExclusiveFlag(pty.DeviceFd()), 1) << "while open";
  }
  EXPECT_EQ(ExclusiveFlag(pty.DeviceFd()), 0) << "after the opening ends";

  if (::geteuid() != 0)
    TALVIK_PREREQUISITE_MISSING() << "only root opens a terminal whose exclusive flag is set";
  ASSERT_EQ(::ioctl(pty.DeviceFd(), TIOCEXCL), 0);
  {
    auto port = OpenSerialPort(pty.DevicePath());
    ASSERT_NE(port, nullptr);
    // This opening ends through Close(), the one above by destruction, so both ways of ending are
    // covered.
    EXPECT_TRUE(port->Close());
  }
  EXPECT_EQ(ExclusiveFlag(pty.DeviceFd()), 1) << "the flag it found stays";
}

TEST(TermiosPort, ConfiguresRaw8N1WithShortReads) {
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  // Start from cooked settings so that every flag below is the port's doing.
  termios cooked{};
  ASSERT_EQ(::tcgetattr(pty.DeviceFd(), &cooked), 0);
  cooked.c_iflag |= ICRNL | IXON | IXOFF | IGNBRK | PARMRK | INPCK | ISTRIP;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_cflag |= PARENB | CSTOPB | CRTSCTS;
  ASSERT_EQ(::tcsetattr(pty.DeviceFd(), TCSANOW, &cooked), 0);

  ASSERT_TRUE(port->Configure(4800));
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.DeviceFd(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // CLOCAL makes the line ignore the modem's carrier signal, and CREAD turns the receiver on.
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IGNBRK | PARMRK | INPCK | ISTRIP | ICRNL), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // With VMIN 0 and VTIME 1 a read returns as soon as a byte is there, or with nothing after a
  // tenth of a second. AnIdleReadReturnsNothingAfterItsTimeOut measures that wait.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 1);
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B4800));
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B4800));
}

TEST(TermiosPort, RefusesAnUnknownSpeed) {
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  EXPECT_FALSE(port->Configure(12345));
  EXPECT_FALSE(port->Configure(0));
}

TEST(TermiosPort, PassesEveryByteUnchanged) {
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Configure(4800));
  // The length is given because the first byte is zero and would otherwise end the string. The
  // other bytes are ones a cooked line may alter: carriage return and line feed are translated,
  // 0x11 and 0x13 are swallowed as flow control, and 0xff is doubled under PARMRK.
  const std::string sent("\0\r\n\x11\x13\xff$", 7);
  ASSERT_TRUE(pty.Write(sent));
  std::uint8_t got[7] = {};
  ASSERT_EQ(ReadWithin(*port, got, sizeof got, 10s), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 7), sent);

  // With output processing on, 0x0a could leave as 0x0d 0x0a and make five bytes out of four. 0x80
  // would lose its value on a line that keeps only seven bits.
  const std::uint8_t out[] = {0x00, 0x0d, 0x0a, 0x80};
  ASSERT_EQ(port->Write(out, sizeof out, 200), 4);
  EXPECT_EQ(pty.Read(4, 10s), std::vector<std::uint8_t>(out, out + 4));
}

// The far side reads nothing: the line takes what its buffers hold, then no
// more. The write as a whole ends by its time-out and reports the failure;
// waiting only for the first free space would leave it blocked for as long
// as nobody reads.
TEST(TermiosPort, AWriteTheLineCannotTakeEndsByItsTimeOut) {
  using Clock = std::chrono::steady_clock;
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Configure(4800));
  // One mebibyte is far more than a pseudo-terminal buffers, so the write has to stall before its
  // end.
  const std::vector<std::uint8_t> data(1024 * 1024, 'x');
  constexpr auto kTimeOut = 300ms;

  // The write runs on its own thread so that this one can time it. The future's destructor waits
  // for the task, so a blocked write must be released before the test can end.
  auto write = std::async(std::launch::async, [&] {
    const auto start = Clock::now();
    const std::ptrdiff_t written = port->Write(data.data(), data.size(), kTimeOut.count());
    return std::make_pair(written, Clock::now() - start);
  });
  // A write still blocked past a wait no machine needs fails the test; the
  // far side then takes everything, so that the write ends and the test with
  // it.
  if (write.wait_for(kTimeOut + 10s) != std::future_status::ready) {
    ADD_FAILURE() << "the write was still blocked " << (kTimeOut + 10s).count()
                  << " ms after it began, with a time-out of " << kTimeOut.count() << " ms";
    while (write.wait_for(0s) != std::future_status::ready) pty.Read(64 * 1024, 100ms);
  }
  const auto [written, took] = write.get();
  // The buffers took part of the data, yet the result is -1 and not a partial count.
  EXPECT_EQ(written, -1);
  // Only the lower bound is exact here; a busy machine may take longer, up to the limit of the
  // wait above.
  EXPECT_GE(took, kTimeOut);
}

TEST(TermiosPort, AnIdleReadReturnsNothingAfterItsTimeOut) {
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Configure(4800));
  std::uint8_t byte = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port->Read(&byte, 1), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The wait should be about 100 ms. The bounds leave room for coarse timers below and for a slow
  // machine above.
  EXPECT_GE(waited, 50ms);
  EXPECT_LT(waited, 1s);
}

TEST(TermiosPort, CountsAndPurgesTheReceiveQueue) {
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Configure(4800));
  ASSERT_TRUE(pty.Write("abc"));
  // Bytes written on the far side may take a moment to reach the receive queue, so this looks up
  // to 100 times, 10 ms apart, about one second in all. If they never come, the next expectation
  // fails.
  for (int i = 0; i < 100 && port->InQueue() < 3; ++i) usleep(10'000);
  EXPECT_EQ(port->InQueue(), 3);
  EXPECT_EQ(port->OutQueue(), 0);
  EXPECT_TRUE(port->Purge());
  EXPECT_EQ(port->InQueue(), 0);
}

TEST(TermiosPort, TellsWhenTheFarSideHasGone) {
  PtyPair pty;
  auto port = OpenSerialPort(pty.DevicePath());
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Configure(4800));
  EXPECT_FALSE(port->HungUp());
  pty.CloseFar();
  EXPECT_TRUE(port->HungUp());
  std::uint8_t byte = 0;
  // After a hang-up a read may report the end of the input or an error; both are accepted, but a
  // byte is not.
  EXPECT_LE(port->Read(&byte, 1), 0);
  // Closing has to succeed even though the line is already gone.
  EXPECT_TRUE(port->Close());
}

}  // namespace
}  // namespace talvik
