#pragma once

#include <string>

#include "serial/SerialDeviceTable.h"

namespace talvik::test {

// A private sysfs tree, device directory and udev database in a temporary
// directory, removed with the fixture. Paths passed to the builders are
// relative to the sysfs root ("devices/platform/serial8250"); links are laid
// out as the kernel does (class/tty/<name> -> the tty's directory under its
// device, `device`, `driver` and `subsystem` links), so code that resolves
// and walks up the device tree sees the same shape as on a real machine.
//
//   SysfsFixture fx;
//   fx.AddSerial8250(0, 0);                         // ttyS0, no UART: left out
//   fx.AddUsbSerial("ttyACM0", "1-2", "cdc_acm", "166:0", "u-blox AG", "u-blox 7");
//   fx.WriteUdevData("166:0", "E:ID_MODEL=u-blox_7\n");
//   fx.LinkDeviceNode("ttyACM0", ptyPath);          // openable "/dev" node
//   TSerialDeviceTable table = fx.Table();
class SysfsFixture {
 public:
  SysfsFixture();
  ~SysfsFixture();
  SysfsFixture(const SysfsFixture&) = delete;
  SysfsFixture& operator=(const SysfsFixture&) = delete;

  const std::string& Root() const { return root_; }
  const std::string& SysfsRoot() const { return sysfs_; }
  const std::string& DeviceDir() const { return dev_; }
  const std::string& UdevDataDir() const { return udev_; }
  TSerialDeviceTable Table() const;

  // The directory <sysfs>/<path>; with `subsystem`, a `subsystem` link to
  // bus/<subsystem>; with `driver` too, a `driver` link to
  // bus/<subsystem>/drivers/<driver>.
  void AddDevice(const std::string& path, const std::string& subsystem = {},
                 const std::string& driver = {});
  // The file <sysfs>/<path> holding `value` (an attribute).
  void WriteAttribute(const std::string& path, const std::string& value);
  // The tty `name`: class/tty/<name> links to <devicePath>/tty/<name>, which
  // has a `device` link to <devicePath>; with an empty `devicePath` a
  // virtual tty without `device` link. `dev` ("major:minor") fills the `dev`
  // attribute when not empty. Returns the tty directory's path under sysfs.
  std::string AddTty(const std::string& name, const std::string& devicePath,
                     const std::string& dev = {});
  // udev's record <udev dir>/c<dev> with `content` ("E:KEY=value" lines).
  void WriteUdevData(const std::string& dev, const std::string& content);
  // <device dir>/<name> as a symbolic link to `target` (a pty's path).
  void LinkDeviceNode(const std::string& name, const std::string& target);
  // The tty `name` unplugged: its device node goes, then its class/tty
  // entry, as the kernel removes them.
  void RemoveTty(const std::string& name);

  // Ready-made devices.
  // ttyS<index> of the 8250 driver with serial core port type `uartType`
  // (0: a placeholder without UART, 4: a 16550A). Returns the tty directory.
  std::string AddSerial8250(int index, int uartType);
  // A USB serial device at USB port `usbPort` ("1-2"): the USB device with
  // `manufacturer` and `product` attributes (each left out when empty), its
  // interface bound to `driver`, and the tty `name` under the interface
  // (ttyACM*) or under its usb-serial port (ttyUSB*). Returns the tty
  // directory.
  std::string AddUsbSerial(const std::string& name, const std::string& usbPort,
                           const std::string& driver, const std::string& dev,
                           const std::string& manufacturer, const std::string& product);

 private:
  std::string root_;
  std::string sysfs_;
  std::string dev_;
  std::string udev_;
};

}  // namespace talvik::test
