/*
 * Builds a fake device tree on disk out of plain directories, files and symbolic links, for a
 * TSerialDeviceTable that is given the three roots. AddDevice and AddTty lay out single nodes, and
 * the ready-made devices chain them from the controller down to the tty. Existing directories are
 * kept, files are overwritten and links replaced, so builders can be called again for the same
 * path. Errors while building throw, whereas those during the final removal are ignored.
 */
#include "SysfsFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace talvik::test {

namespace fs = std::filesystem;

namespace {

// Makes missing parent directories first. The one check after the output also catches a file that
// did not open.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write fixture file " + path.string());
}

// Creating a link fails where one exists, so the old one goes first; removing a missing one is no
// error.
void Link(const fs::path& target, const fs::path& link) {
  fs::create_directories(link.parent_path());
  fs::remove(link);
  fs::create_directory_symlink(target, link);
}

}  // namespace

SysfsFixture::SysfsFixture() {
  std::string pattern = (fs::temp_directory_path() / "talvik-sysfs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  sysfs_ = root_ + "/sys";
  dev_ = root_ + "/dev";
  udev_ = root_ + "/udev";
  fs::create_directories(fs::path(sysfs_) / "class" / "tty");
  fs::create_directories(dev_);
  fs::create_directories(udev_);
}

SysfsFixture::~SysfsFixture() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

TSerialDeviceTable SysfsFixture::Table() const { return TSerialDeviceTable(sysfs_, dev_, udev_); }

void SysfsFixture::AddDevice(const std::string& path, const std::string& subsystem,
                             const std::string& driver) {
  const fs::path dir = fs::path(sysfs_) / path;
  fs::create_directories(dir);
  // A driver without a subsystem is ignored, because its directory lies under that of the bus.
  if (subsystem.empty()) return;
  const fs::path bus = fs::path(sysfs_) / "bus" / subsystem;
  fs::create_directories(bus);
  Link(bus, dir / "subsystem");
  if (driver.empty()) return;
  const fs::path drv = bus / "drivers" / driver;
  fs::create_directories(drv);
  Link(drv, dir / "driver");
}

void SysfsFixture::WriteAttribute(const std::string& path, const std::string& value) {
  WriteFile(fs::path(sysfs_) / path, value);
}

std::string SysfsFixture::AddTty(const std::string& name, const std::string& devicePath,
                                 const std::string& dev) {
  const std::string ttyPath =
      devicePath.empty() ? "devices/virtual/tty/" + name : devicePath + "/tty/" + name;
  // No subsystem is passed here: a tty's link leads to class/tty, not to a directory under bus,
  // and is made separately below.
  AddDevice(ttyPath);
  const fs::path ttyDir = fs::path(sysfs_) / ttyPath;
  Link(fs::path(sysfs_) / "class" / "tty", ttyDir / "subsystem");
  if (!devicePath.empty()) Link(fs::path(sysfs_) / devicePath, ttyDir / "device");
  if (!dev.empty()) WriteFile(ttyDir / "dev", dev + "\n");
  // Made last, so the class entry appears once the links and `dev` it leads to are in place.
  Link(ttyDir, fs::path(sysfs_) / "class" / "tty" / name);
  return ttyPath;
}

void SysfsFixture::WriteUdevData(const std::string& dev, const std::string& content) {
  WriteFile(fs::path(udev_) / ("c" + dev), content);
}

void SysfsFixture::LinkDeviceNode(const std::string& name, const std::string& target) {
  const fs::path link = fs::path(dev_) / name;
  // Removes the link itself, never its target. The target need not exist when the new link is
  // made.
  fs::remove(link);
  fs::create_symlink(target, link);
}

// Only the two names go; the tty's directory under devices stays. A name without a device node is
// accepted.
void SysfsFixture::RemoveTty(const std::string& name) {
  fs::remove(fs::path(dev_) / name);
  fs::remove(fs::path(sysfs_) / "class" / "tty" / name);
}

// Index 2 gives the port serial8250:0.2, the tty ttyS2 and the number 4:66. Type 0 also gets a
// zero port and irq; other types share one fixed pair of values, whatever the index.
std::string SysfsFixture::AddSerial8250(int index, int uartType) {
  // The serial-base layout of current kernels: controller, port, tty.
  const std::string platform = "devices/platform/serial8250";
  AddDevice(platform, "platform", "serial8250");
  const std::string ctrl = platform + "/serial8250:0";
  AddDevice(ctrl, "serial-base", "ctrl");
  const std::string port = ctrl + "/serial8250:0." + std::to_string(index);
  AddDevice(port, "serial-base", "port");
  const std::string name = "ttyS" + std::to_string(index);
  const std::string tty = AddTty(name, port, "4:" + std::to_string(64 + index));
  WriteAttribute(tty + "/type", std::to_string(uartType) + "\n");
  WriteAttribute(tty + "/port", uartType == 0 ? "0x0\n" : "0x3F8\n");
  WriteAttribute(tty + "/irq", uartType == 0 ? "0\n" : "4\n");
  return tty;
}

// For ttyACM0 at 1-2 the tty lies in 1-2/1-2:1.0/tty/ttyACM0, and its `device` link leads to the
// interface. For ttyUSB0 it lies in 1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0, one level deeper, so a search
// for the manufacturer has to climb further. The USB device sits under usb1 whatever `usbPort`
// says.
std::string SysfsFixture::AddUsbSerial(const std::string& name, const std::string& usbPort,
                                       const std::string& driver, const std::string& dev,
                                       const std::string& manufacturer,
                                       const std::string& product) {
  const std::string hub = "devices/pci0000:00/0000:00:14.0/usb1";
  AddDevice(hub, "usb", "usb");
  const std::string usbDevice = hub + "/" + usbPort;
  AddDevice(usbDevice, "usb", "usb");
  // Left unwritten when empty, so a second call for the same port keeps the earlier text.
  if (!manufacturer.empty()) WriteAttribute(usbDevice + "/manufacturer", manufacturer + "\n");
  if (!product.empty()) WriteAttribute(usbDevice + "/product", product + "\n");
  const std::string usbInterface = usbDevice + "/" + usbPort + ":1.0";
  AddDevice(usbInterface, "usb", driver);
  std::string device = usbInterface;
  if (name.starts_with("ttyUSB")) {
    device = usbInterface + "/" + name;
    AddDevice(device, "usb-serial", driver);
  }
  return AddTty(name, device, dev);
}

}  // namespace talvik::test
