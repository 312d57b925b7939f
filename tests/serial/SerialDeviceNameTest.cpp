/*
 * Checks the name shown for a serial port: a description, then the node's path in parentheses.
 * SysfsFixture builds a device tree, NameOf lists it and asks for one port's name, and the table's
 * rows show which source wins: udev's database model, udev's own model, the USB strings, then the
 * driver.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "serial/SerialDeviceName.h"
#include "support/PortFixture.h"

namespace talvik {
namespace {

using test::SysfsFixture;

// "<not listed>" tells a port missing from the table apart from one whose name is empty.
std::string NameOf(const SysfsFixture& fx, const std::string& kernelName) {
  const TSerialDeviceTable table = fx.Table();
  for (const TSerialDevice& d : table.Devices()) {
    if (d.KernelName == kernelName) return SerialDeviceFriendlyName(table, d);
  }
  return "<not listed>";
}

TEST(SerialDeviceFriendlyName, TakesTheFirstSourceTheDeviceHas) {
  struct Row {
    const char* name;
    std::function<void(SysfsFixture&)> build;
    std::string expected;  // before " (<device dir>/ttyUSB0)"
  };
  const auto usb = [](const std::string& manufacturer, const std::string& product) {
    // Captures by value, because the returned function runs after the temporary strings passed to
    // usb are gone.
    return [=](SysfsFixture& fx) {
      fx.AddUsbSerial("ttyUSB0", "1-1", "ftdi_sio", "188:0", manufacturer, product);
    };
  };
  const Row rows[] = {
      {"udev database model wins",
       [&](SysfsFixture& fx) {
         // The USB strings and ID_MODEL are present as well, so the database model has to beat
         // both.
         usb("FTDI", "FT232R USB UART")(fx);
         fx.WriteUdevData("188:0",
                          "E:ID_MODEL=FT232R_USB_UART\nE:ID_MODEL_FROM_DATABASE=FT232 Serial "
                          "(UART) IC\n");
       },
       "FT232 Serial (UART) IC"},
      {"udev model with blanks as underscores",
       [&](SysfsFixture& fx) {
         // Underscores turn into blanks and those at the ends are dropped: _GPS_Mouse_ gives "GPS
         // Mouse".
         usb("FTDI", "FT232R USB UART")(fx);
         fx.WriteUdevData("188:0", "E:ID_MODEL=_GPS_Mouse_\n");
       },
       "GPS Mouse"},
      {"USB strings when udev has no record", usb("FTDI", "FT232R USB UART"),
       "FTDI FT232R USB UART"},
      {"product alone", usb("", "GPS Receiver"), "GPS Receiver"},
      {"manufacturer alone", usb("GlobalSat", ""), "GlobalSat"},
      {"USB device without strings", usb("", ""), ""},
      {"other device: its driver",
       [](SysfsFixture& fx) {
         fx.AddDevice("devices/platform/soc/uart0", "platform", "imx-uart");
         fx.AddTty("ttyUSB0", "devices/platform/soc/uart0", "188:0");
       },
       "imx-uart"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SysfsFixture fx;
    r.build(fx);
    const std::string path = "(" + fx.DeviceDir() + "/ttyUSB0)";
    // Without a description the path stands alone, with no blank before it.
    EXPECT_EQ(NameOf(fx, "ttyUSB0"), r.expected.empty() ? path : r.expected + " " + path);
  }
}

TEST(SerialDeviceFriendlyName, SerialCorePortLayerIsPassedOverForTheUartsDriver) {
  SysfsFixture fx;
  // The nearest parent of ttyS4 is the port entry serial8250:0.4, so the driver has to be found
  // further up the tree.
  fx.AddSerial8250(4, 4);
  EXPECT_EQ(NameOf(fx, "ttyS4"), "serial8250 (" + fx.DeviceDir() + "/ttyS4)");
}

TEST(SerialDeviceFriendlyName, DeviceGoneMeanwhileHasAnEmptyName) {
  SysfsFixture fx;
  fx.AddSerial8250(4, 4);
  // Table and device are read before the removal, so the name is asked for a port that was listed
  // and has since lost its device entry.
  const TSerialDeviceTable table = fx.Table();
  const TSerialDevice device = table.Devices().at(0);
  std::filesystem::remove(fx.SysfsRoot() + "/" + "devices/platform/serial8250/serial8250:0/" +
                          "serial8250:0.4/tty/ttyS4/device");
  EXPECT_EQ(SerialDeviceFriendlyName(table, device), "");
}

}  // namespace
}  // namespace talvik
