/*
 * Pins down which port number a serial device gets and which tty entries count as serial devices
 * at all. FixedPortNumber is checked on names alone; the table tests build a made-up sysfs tree
 * with SysfsFixture, take a table over it and read it through Devices() and Find(). Each test has
 * a fixture of its own, so no state passes between them, and the entries are added before the
 * table is asked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "serial/SerialDeviceTable.h"
#include "support/SysfsFixture.h"

namespace talvik {
namespace {

using test::SysfsFixture;

TEST(FixedPortNumber, FollowsTheKernelNameFamilies) {
  struct Row {
    const char* name;
    std::uint16_t number;
  };
  // Each family owns a block of 32 numbers, and the result is the block's first number plus the
  // index: ttyUSB31 gives 33 + 31 = 64. The blocks end at 160, and 0 means that the name has no
  // fixed number.
  const Row rows[] = {
      {"ttyS0", 1},
      {"ttyS4", 5},
      {"ttyS31", 32},
      {"ttyUSB0", 33},
      {"ttyUSB31", 64},
      {"ttyACM0", 65},
      {"ttyACM1", 66},
      {"ttyAMA0", 97},
      {"ttyAMA31", 128},
      {"rfcomm0", 129},
      {"rfcomm31", 160},
      // Beyond index 31, odd spellings and other families take a free number.
      {"ttyS32", 0},
      {"ttyUSB100", 0},
      {"ttyS01", 0},
      {"ttyS", 0},
      {"ttyS-1", 0},
      {"ttySC0", 0},
      {"ttyGS0", 0},
      {"tty0", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(FixedPortNumber(r.name), r.number);
  }
}

TEST(SerialDeviceTable, ListsSerialDevicesInKernelNameOrderWithTheirNumbers) {
  SysfsFixture fx;
  fx.AddTty("tty0", "", "4:0");  // virtual console: no device link
  fx.AddSerial8250(0, 0);        // placeholder without UART
  fx.AddSerial8250(1, 4);
  // Index 32 is one past the ttyS block. Counting on would give 33, which belongs to ttyUSB0, so
  // this port must take a free number.
  fx.AddSerial8250(32, 4);
  fx.AddUsbSerial("ttyUSB0", "1-1", "pl2303", "188:0", "Prolific", "USB-Serial");
  fx.AddUsbSerial("ttyACM1", "1-2", "cdc_acm", "166:1", "u-blox AG", "u-blox 7");
  fx.AddUsbSerial("ttyXRUSB0", "1-3", "xr_serial", "266:0", "", "");
  fx.AddDevice("devices/platform/gadget", "platform", "g_serial");
  fx.AddTty("ttyGS0", "devices/platform/gadget", "239:0");

  const std::vector<TSerialDevice> devices = fx.Table().Devices();

  struct Row {
    const char* name;
    std::uint16_t number;
  };
  // Names are compared as text, so the order of adding plays no part. The three names without a
  // fixed number take 161, 162 and 163 in this same order, right after the last block.
  const Row expected[] = {{"ttyACM1", 66}, {"ttyGS0", 161}, {"ttyS1", 2},
                          {"ttyS32", 162}, {"ttyUSB0", 33}, {"ttyXRUSB0", 163}};
  ASSERT_EQ(devices.size(), std::size(expected));
  for (std::size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(devices[i].KernelName, expected[i].name);
    EXPECT_EQ(devices[i].Number, expected[i].number);
    EXPECT_EQ(devices[i].DevicePath, fx.DeviceDir() + "/" + expected[i].name);
    EXPECT_EQ(devices[i].SysfsPath, fx.SysfsRoot() + "/class/tty/" + expected[i].name);
  }
}

TEST(SerialDeviceTable, OtherDevicesBeyondNumber256AreLeftOut) {
  SysfsFixture fx;
  fx.AddDevice("devices/platform/many", "platform", "many_serial");
  char name[16];
  // The free numbers 161 to 256 serve 96 devices, so the 97th, ttyX096, gets none. Padding the
  // index with zeros makes name order equal to the order of adding.
  for (int i = 0; i < 97; ++i) {
    std::snprintf(name, sizeof name, "ttyX%03d", i);
    fx.AddTty(name, "devices/platform/many");
  }

  const std::vector<TSerialDevice> devices = fx.Table().Devices();

  ASSERT_EQ(devices.size(), 96u);
  EXPECT_EQ(devices.front().KernelName, "ttyX000");
  EXPECT_EQ(devices.front().Number, 161);
  EXPECT_EQ(devices.back().KernelName, "ttyX095");
  EXPECT_EQ(devices.back().Number, 256);
}

TEST(SerialDeviceTable, FindsADeviceByNumber) {
  SysfsFixture fx;
  fx.AddSerial8250(0, 0);
  fx.AddUsbSerial("ttyUSB0", "1-1", "pl2303", "188:0", "Prolific", "USB-Serial");
  const TSerialDeviceTable table = fx.Table();

  const std::optional<TSerialDevice> usb = table.Find(33);
  ASSERT_TRUE(usb.has_value());
  EXPECT_EQ(usb->KernelName, "ttyUSB0");
  EXPECT_FALSE(table.Find(1).has_value()) << "the placeholder ttyS0 is no device";
  // 0 stands for "no fixed number" in FixedPortNumber, so it must not match a device.
  EXPECT_FALSE(table.Find(0).has_value());
}

TEST(SerialDeviceTable, MissingTtyClassIsAnEmptyTable) {
  SysfsFixture fx;
  const TSerialDeviceTable table(fx.Root() + "/nowhere", fx.DeviceDir());
  EXPECT_TRUE(table.Devices().empty());
  EXPECT_FALSE(table.Find(1).has_value());
}

TEST(SerialDeviceTable, DefaultsAreTheMachinePaths) {
  const TSerialDeviceTable table;
  EXPECT_EQ(table.SysfsRoot(), "/sys");
  EXPECT_EQ(table.DeviceDir(), "/dev");
  EXPECT_EQ(table.UdevDataDir(), "/run/udev/data");
}

}  // namespace
}  // namespace talvik
