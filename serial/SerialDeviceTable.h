#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// One serial device of the machine and the port number n ("COMn") it is
// known by.
struct TSerialDevice {
  std::string KernelName;   // "ttyUSB0"
  std::uint16_t Number = 0;  // 1..256
  std::string DevicePath;   // <device dir>/<kernel name>
  std::string SysfsPath;    // <sysfs root>/class/tty/<kernel name>
};

// The flat table of the machine's serial devices, read from sysfs at each
// call. The number follows from the kernel name, so it stays the same across
// reboots and re-plugging:
//   ttyS<k> -> k + 1, ttyUSB<k> -> 33 + k, ttyACM<k> -> 65 + k,
//   ttyAMA<k> -> 97 + k, rfcomm<k> -> 129 + k (k up to 31);
//   any other serial device: the next free number from 161 up to 256, in
//   name order.
// Devices are listed in the string order of their kernel names.
class TSerialDeviceTable {
 public:
  explicit TSerialDeviceTable(std::string sysfsRoot = "/sys", std::string deviceDir = "/dev");

  std::vector<TSerialDevice> Devices() const;
  std::optional<TSerialDevice> Find(std::uint16_t number) const;

  const std::string& SysfsRoot() const { return sysfsRoot_; }
  const std::string& DeviceDir() const { return deviceDir_; }

 private:
  std::string sysfsRoot_;
  std::string deviceDir_;
};

}  // namespace talvik
