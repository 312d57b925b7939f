#include "serial/SerialDeviceTable.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace talvik {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFamilyIndex = 31;
constexpr std::uint16_t kFirstOtherNumber = 161;
constexpr std::uint16_t kLastNumber = 256;

struct TFamily {
  std::string_view prefix;
  std::uint16_t first;
};

// Longer prefixes of one stem never clash here: "ttyS" is not a prefix of
// "ttyUSB", and the rest of the name must be all digits anyway.
constexpr std::array<TFamily, 5> kFamilies{{
    {"ttyS", 1},
    {"ttyUSB", 33},
    {"ttyACM", 65},
    {"ttyAMA", 97},
    {"rfcomm", 129},
}};

// The index k of "<prefix><k>", or -1. Only the kernel's own spelling counts
// (no sign, no leading zero), so two names never share a number.
int FamilyIndex(std::string_view rest) {
  if (rest.empty() || rest.size() > 2) return -1;
  if (rest.size() > 1 && rest[0] == '0') return -1;
  int k = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return -1;
    k = k * 10 + (c - '0');
  }
  return k <= kMaxFamilyIndex ? k : -1;
}

// The 8250 driver registers a fixed count of ttyS ports (8250.nr_uarts)
// whether or not a UART answers at their address. For those the serial core
// reports the port type PORT_UNKNOWN, 0, in the `type` attribute (the value
// TIOCGSERIAL gives, "UART: unknown" in setserial). The driver or bus behind
// the `device` link cannot tell them apart: it changed between kernels
// (serial8250 platform device, then the serial-base "port" layer), and
// `port`/`irq` may be set from firmware tables for an absent UART.
// Ports of other drivers without a `type` attribute are real.
bool IsPlaceholderPort(const fs::path& ttyDir) {
  std::ifstream in(ttyDir / "type");
  std::string type;
  if (!(in >> type)) return false;
  return type == "0";
}

bool IsSerialDevice(const fs::path& ttyDir) {
  std::error_code ec;
  return fs::exists(ttyDir / "device", ec) && !IsPlaceholderPort(ttyDir);
}

}  // namespace

std::uint16_t FixedPortNumber(const std::string& kernelName) {
  const std::string_view name(kernelName);
  for (const TFamily& f : kFamilies) {
    if (!name.starts_with(f.prefix)) continue;
    const int k = FamilyIndex(name.substr(f.prefix.size()));
    if (k >= 0) return static_cast<std::uint16_t>(f.first + k);
  }
  return 0;
}

TSerialDeviceTable::TSerialDeviceTable(std::string sysfsRoot, std::string deviceDir,
                                       std::string udevDataDir)
    : sysfsRoot_(std::move(sysfsRoot)),
      deviceDir_(std::move(deviceDir)),
      udevDataDir_(std::move(udevDataDir)) {}

std::vector<TSerialDevice> TSerialDeviceTable::Devices() const {
  const fs::path classDir = fs::path(sysfsRoot_) / "class" / "tty";
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable class directory is a machine without serial
  // devices, not an error.
  for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsSerialDevice(it->path())) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());

  std::vector<TSerialDevice> devices;
  std::uint16_t nextOther = kFirstOtherNumber;
  for (const std::string& name : names) {
    std::uint16_t number = FixedPortNumber(name);
    if (number == 0) {
      if (nextOther > kLastNumber) continue;
      number = nextOther++;
    }
    devices.push_back(
        {name, number, (fs::path(deviceDir_) / name).string(), (classDir / name).string()});
  }
  return devices;
}

std::optional<TSerialDevice> TSerialDeviceTable::Find(std::uint16_t number) const {
  for (TSerialDevice& d : Devices()) {
    if (d.Number == number) return std::move(d);
  }
  return std::nullopt;
}

}  // namespace talvik
