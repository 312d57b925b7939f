#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// One serial device of the machine and the port number n ("COMn") it is
// known by.
struct TSerialDevice {
  std::string KernelName;    // "ttyUSB0"
  std::uint16_t Number = 0;  // 1..256
  std::string DevicePath;    // <device dir>/<kernel name>
  std::string SysfsPath;     // <sysfs root>/class/tty/<kernel name>
};

// The flat table of the machine's serial devices, read from sysfs at each
// call. The number follows from the kernel name, so it stays the same across
// reboots and re-plugging:
//   ttyS<k> -> k + 1, ttyUSB<k> -> 33 + k, ttyACM<k> -> 65 + k,
//   ttyAMA<k> -> 97 + k, rfcomm<k> -> 129 + k (k up to 31);
//   any other serial device: the next free number from 161 up to 256, in
//   name order (devices beyond 256 are left out).
// Devices are listed in the string order of their kernel names.
//
// A serial device is a class/tty entry with a `device` link (virtual
// consoles, ptys and the like have none), except the placeholder ports that
// the 8250 driver registers without a UART behind them: those whose `type`
// attribute (the serial core's port type) reads 0, "unknown".
class TSerialDeviceTable {
 public:
  explicit TSerialDeviceTable(std::string sysfsRoot = "/sys", std::string deviceDir = "/dev",
                              std::string udevDataDir = "/run/udev/data");

  std::vector<TSerialDevice> Devices() const;
  std::optional<TSerialDevice> Find(std::uint16_t number) const;

  const std::string& SysfsRoot() const { return sysfsRoot_; }
  const std::string& DeviceDir() const { return deviceDir_; }
  // udev's database of device properties, one file per device node
  // ("c<major>:<minor>"); read for the devices' model names.
  const std::string& UdevDataDir() const { return udevDataDir_; }

 private:
  std::string sysfsRoot_;
  std::string deviceDir_;
  std::string udevDataDir_;
};

// The fixed number of a kernel name of the known families, 0 for any other
// name (which then takes a number from 161 up).
std::uint16_t FixedPortNumber(const std::string& kernelName);

}  // namespace talvik
