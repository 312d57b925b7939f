#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace talvik::test {

// A pseudo-terminal standing in for a serial receiver. The device side
// (DevicePath, "/dev/pts/N") is what the code under test opens; the far side
// is the receiver, driven by the test. The device side is put in raw mode at
// once, so bytes pass unchanged (no echo, no CR rewriting). The far side is
// non-blocking: a test write never hangs, it gives up after a time-out.
//
//   PtyPair pty;
//   auto port = OpenSerialPort(pty.DevicePath());
//   ASSERT_TRUE(pty.Write("$GPGGA,...*47\r\n"));
//   std::vector<std::uint8_t> sent = pty.Read(2, 1s);
//   pty.CloseFar();   // the receiver goes away: the device side hangs up
class PtyPair {
 public:
  // With `keepDeviceOpen`, the fixture holds a descriptor of the device side
  // itself (no lock), so the far side stays usable while the code under
  // test opens and closes the device.
  explicit PtyPair(bool keepDeviceOpen = true);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& DevicePath() const { return devicePath_; }
  // The fixture's own device-side descriptor (-1 without one), for looking
  // at the line settings with tcgetattr.
  int DeviceFd() const { return deviceFd_; }
  int FarFd() const { return farFd_; }

  // Writes all of `bytes` on the far side, waiting at most `timeout` for
  // room. False when it could not.
  bool Write(const std::string& bytes,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));
  // Reads what the device side sent until `count` bytes came or `timeout`
  // passed.
  std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds timeout);
  // Closes the far side: reads on the device side then return at once with
  // nothing and poll reports a hang-up.
  void CloseFar();

 private:
  int farFd_ = -1;
  int deviceFd_ = -1;
  std::string devicePath_;
};

}  // namespace talvik::test
