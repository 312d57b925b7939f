#pragma once

#include <sys/types.h>

#include <string>

namespace talvik::test {

// Another program holding a device: a child process named `name` that opens
// the device at `path` and takes the advisory lock every serial port opener
// of this program takes (and, with `exclusiveFlag`, sets the terminal's
// exclusive flag), until the object goes. Pid() is -1 when the child could
// not hold the device.
//
//   HeldDevice gpsd(pty.DevicePath(), "gpsd");
//   ASSERT_GT(gpsd.Pid(), 0);
class HeldDevice {
 public:
  HeldDevice(const std::string& path, const char* name, bool exclusiveFlag = false);
  ~HeldDevice();
  HeldDevice(const HeldDevice&) = delete;
  HeldDevice& operator=(const HeldDevice&) = delete;

  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closed to let the child end
};

}  // namespace talvik::test
