// The listing of the machine's serial ports, with the names of the devices
// behind them, and whether a port is free.

#include <algorithm>
#include <string_view>

#include "common/ControlBytes.h"
#include "gps/GpsNmea.h"
#include "serial/ExclusiveUse.h"
#include "serial/SerialDeviceName.h"

namespace talvik {

namespace {

constexpr std::uint16_t kLastPort = 256;

std::string PortName(std::uint16_t number) { return "COM" + std::to_string(number); }

// A port's line in the names' text: the port's name, then the device's,
// "COM33 : u-blox 7 - GPS/GNSS Receiver (/dev/ttyACM0)", so that the list's
// entries can be told apart. A device gone since it was listed has no name
// left: its port's name stands alone.
std::string PortLine(std::uint16_t number, std::string_view friendlyName) {
  const std::string_view name = TrimBlanksAndControls(friendlyName);
  return name.empty() ? PortName(number) : PortName(number) + " : " + std::string(name);
}

}  // namespace

// The port names are "COM" and the table's number, which is always 1..256:
// the rest of a name is therefore always an integer text, and the list is
// sorted by those numbers directly.
std::unique_ptr<std::vector<std::string>> TGpsNmea::ListerComPort(bool Tester_Libre,
                                                                  std::string& Info) {
  const TSerialDeviceTable& table = fPlatform.Devices;
  std::string info = " ";
  std::vector<std::uint16_t> numbers;
  for (const TSerialDevice& device : table.Devices()) {
    if (Tester_Libre && !SerialDeviceFree(device.DevicePath)) continue;
    info += "\r  ";
    info += PortLine(device.Number, SerialDeviceFriendlyName(table, device));
    info += "  ";
    numbers.push_back(device.Number);
  }
  std::sort(numbers.begin(), numbers.end());
  info += "\r ";

  auto ports = std::make_unique<std::vector<std::string>>();
  ports->reserve(numbers.size());
  for (std::uint16_t n : numbers) ports->push_back(PortName(n));
  Info = std::move(info);
  return ports;
}

bool TGpsNmea::ComPortAccesible(std::uint16_t ComNr) {
  if (ComNr == 0 || ComNr > kLastPort) return false;
  const std::optional<TSerialDevice> device = fPlatform.Devices.Find(ComNr);
  return device.has_value() && SerialDeviceFree(device->DevicePath);
}

}  // namespace talvik
