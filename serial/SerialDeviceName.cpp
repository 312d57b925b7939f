#include "serial/SerialDeviceName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/ControlBytes.h"
#include "common/Errors.h"

namespace talvik {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotText = "Type de données incorrect pour '%s'";
// sysfs attributes hold at most a page, udev records a few hundred bytes:
// anything much larger is not one of them.
constexpr std::size_t kMaxValueSize = 64 * 1024;

[[noreturn]] void NotText(const fs::path& path) {
  throw EPlatformError(FormatText(kNotText, path.filename().string()));
}

// The content of a sysfs attribute or udev record; nothing when it does not
// exist. Opened non-blocking so that a FIFO or device in its place cannot
// stall the user-interface thread.
std::optional<std::string> ReadValue(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    NotText(path);
  }
  std::string content;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && content.size() <= kMaxValueSize) {
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (n < 0 || content.size() > kMaxValueSize || content.find('\0') != std::string::npos) {
    NotText(path);
  }
  return content;
}

std::string Trimmed(std::string_view s) { return std::string(TrimBlanksAndControls(s)); }

std::string TrimmedValue(const fs::path& path) { return Trimmed(ReadValue(path).value_or("")); }

std::string LinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// The device directories from `device` up to, not including, the sysfs
// root: the device tree's branch the tty hangs from.
std::vector<fs::path> Ancestry(const fs::path& device, const fs::path& root) {
  std::vector<fs::path> dirs;
  const std::string inside = root.string() + "/";
  for (fs::path dir = device; dir.string().starts_with(inside); dir = dir.parent_path()) {
    dirs.push_back(dir);
  }
  return dirs;
}

bool IsUsb(const std::vector<fs::path>& ancestry) {
  for (const fs::path& dir : ancestry) {
    if (LinkName(dir / "subsystem") == "usb") return true;
  }
  return false;
}

// "c<major>:<minor>" from the tty's `dev` attribute, empty when it has none
// or it is not of that form (never a path out of the database).
std::string UdevRecordName(const fs::path& ttyDir) {
  const std::string dev = TrimmedValue(ttyDir / "dev");
  const auto colon = dev.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == dev.size()) return {};
  for (std::size_t i = 0; i < dev.size(); ++i) {
    if (i != colon && (dev[i] < '0' || dev[i] > '9')) return {};
  }
  return "c" + dev;
}

// The value of property `key` in a udev record ("E:KEY=value" lines).
std::string UdevProperty(const std::string& record, std::string_view key) {
  const std::string prefix = "E:" + std::string(key) + "=";
  std::size_t start = 0;
  while (start < record.size()) {
    std::size_t end = record.find('\n', start);
    if (end == std::string::npos) end = record.size();
    const std::string_view line(record.data() + start, end - start);
    if (line.starts_with(prefix)) return Trimmed(line.substr(prefix.size()));
    start = end + 1;
  }
  return {};
}

std::string UdevModel(const TSerialDeviceTable& table, const fs::path& ttyDir) {
  const std::string recordName = UdevRecordName(ttyDir);
  if (recordName.empty()) return {};
  const std::optional<std::string> record = ReadValue(fs::path(table.UdevDataDir()) / recordName);
  if (!record) return {};
  std::string model = UdevProperty(*record, "ID_MODEL_FROM_DATABASE");
  if (!model.empty()) return model;
  // ID_MODEL is the USB product string with blanks made into "_".
  model = UdevProperty(*record, "ID_MODEL");
  for (char& c : model) {
    if (c == '_') c = ' ';
  }
  return Trimmed(model);
}

// The USB device's own strings, from the first directory up the branch that
// has either.
std::string UsbStrings(const std::vector<fs::path>& ancestry) {
  for (const fs::path& dir : ancestry) {
    const std::string manufacturer = TrimmedValue(dir / "manufacturer");
    const std::string product = TrimmedValue(dir / "product");
    if (manufacturer.empty() && product.empty()) continue;
    if (manufacturer.empty()) return product;
    if (product.empty()) return manufacturer;
    return manufacturer + " " + product;
  }
  return {};
}

// The driver of the nearest device up the branch that has one. The serial
// core's own layer (bus "serial-base", drivers "ctrl" and "port", since
// Linux 6.5) is passed over: it names no hardware.
std::string DriverName(const std::vector<fs::path>& ancestry) {
  for (const fs::path& dir : ancestry) {
    if (LinkName(dir / "subsystem") == "serial-base") continue;
    const std::string driver = LinkName(dir / "driver");
    if (!driver.empty()) return driver;
  }
  return {};
}

}  // namespace

std::string SerialDeviceFriendlyName(const TSerialDeviceTable& table, const TSerialDevice& device) {
  std::error_code ec;
  const fs::path ttyDir = device.SysfsPath;
  const fs::path deviceDir = fs::canonical(ttyDir / "device", ec);
  if (ec) return {};
  const fs::path root = fs::canonical(table.SysfsRoot(), ec);
  if (ec) return {};

  const std::vector<fs::path> ancestry = Ancestry(deviceDir, root);
  std::string name;
  if (IsUsb(ancestry)) {
    name = UdevModel(table, ttyDir);
    if (name.empty()) name = UsbStrings(ancestry);
  } else {
    name = DriverName(ancestry);
  }
  const std::string path = "(" + device.DevicePath + ")";
  return name.empty() ? path : name + " " + path;
}

}  // namespace talvik
