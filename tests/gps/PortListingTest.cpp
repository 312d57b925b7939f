/*
 * Checks how serial ports are found, numbered, described and probed by TGpsNmea. SysfsFixture
 * builds a device tree in a directory of its own, and its table is handed to the link through
 * SetPlatform before any listing, so results do not depend on the host's hardware. Pty supplies
 * real terminals that can be linked in as device nodes and locked with flock to play another
 * opener. The last test alone uses the default table and so looks at the real machine.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "gps/GpsNmea.h"
#include "support/PortFixture.h"

namespace talvik {
namespace {

using test::BuildExampleMachine;
using test::Pty;
using test::SysfsFixture;
using Names = std::vector<std::string>;

struct Listing {
  Names ports;
  std::string info;
};

// Builds a new link for each call, so two listings share nothing but the table and the state of
// the devices.
Listing List(const TSerialDeviceTable& table, bool testerLibre) {
  TGpsNmea link;
  link.SetPlatform(TGpsPlatform{table});
  Listing l;
  std::unique_ptr<std::vector<std::string>> ports = link.ListerComPort(testerLibre, l.info);
  l.ports = *ports;
  return l;
}

TEST(ListerComPort, ListsTheMachinesPortsByNumberAndNamesThemInTableOrder) {
  SysfsFixture fx;
  BuildExampleMachine(fx);
  const std::string dev = fx.DeviceDir();

  const Listing l = List(fx.Table(), false);

  // The number comes from the kind of device plus its index: ttyS4 is 4 + 1 = 5, ttyUSB0 is 33,
  // ttyACM1 is 1 + 65 = 66 and rfcomm0 is 129.
  EXPECT_EQ(l.ports, (Names{"COM5", "COM33", "COM66", "COM129"}));
  // The text is one space, then for each port a carriage return, two spaces, the description and
  // two spaces, and at the end a carriage return and a space. The order is that of the device
  // names, not of the port numbers.
  EXPECT_EQ(l.info,
            " "
            "\r  COM129 : hci_uart (" +
                dev +
                "/rfcomm0)  "
                "\r  COM66 : u-blox AG - www.u-blox.com u-blox 7 - GPS/GNSS Receiver (" +
                dev +
                "/ttyACM1)  "
                "\r  COM5 : serial8250 (" +
                dev +
                "/ttyS4)  "
                "\r  COM33 : PL2303 Serial Port / Mobile Action MA-8910P (" +
                dev +
                "/ttyUSB0)  "
                "\r ");
}

TEST(ListerComPort, SortsByNumberWhileInfoKeepsTableOrder) {
  SysfsFixture fx;
  // Chosen so that name order and number order differ: as text ttyS10 comes before ttyS2 and
  // ttyS9, while the numbers sort as 3, 10, 11.
  for (int k : {10, 2, 9}) fx.AddSerial8250(k, 4);
  fx.AddDevice("devices/platform/many", "platform", "many_serial");
  char name[16];
  for (int i = 0; i < 96; ++i) {  // COM161 .. COM256
    std::snprintf(name, sizeof name, "ttyX%03d", i);
    fx.AddTty(name, "devices/platform/many");
  }

  const Listing l = List(fx.Table(), false);

  // Three serial8250 ports and 96 others. COM161 is at index 3, so index 97 holds 161 + 94 = 255.
  // Sorting the names as text would put COM10 ahead of COM3.
  ASSERT_EQ(l.ports.size(), 99u);
  EXPECT_EQ((Names{l.ports[0], l.ports[1], l.ports[2]}), (Names{"COM3", "COM10", "COM11"}));
  EXPECT_EQ(l.ports[97], "COM255");
  EXPECT_EQ(l.ports[98], "COM256");
  const std::string dev = fx.DeviceDir();
  EXPECT_TRUE(l.info.starts_with(" \r  COM11 : serial8250 (" + dev +
                                 "/ttyS10)  \r  COM3 : serial8250 (" + dev +
                                 "/ttyS2)  \r  COM10 : serial8250 (" + dev + "/ttyS9)  "))
      << l.info;
}

TEST(ListerComPort, MissingDeviceTableGivesAnEmptyList) {
  SysfsFixture fx;
  const Listing l = List(TSerialDeviceTable(fx.Root() + "/nowhere", fx.DeviceDir()), true);
  EXPECT_TRUE(l.ports.empty());
  // With no entries, just the opening space and the closing carriage return and space remain; a
  // missing table is not an error.
  EXPECT_EQ(l.info, " \r ");
}

TEST(ListerComPort, TesterLibreLeavesOutPortsThatAreHeldOrMissing) {
  SysfsFixture fx;
  BuildExampleMachine(fx);
  Pty gps;
  Pty held;
  fx.LinkDeviceNode("ttyUSB0", gps.Path());
  fx.LinkDeviceNode("ttyACM1", held.Path());
  // Another opener holds ttyACM1 the way the link does. ttyS4 and rfcomm0
  // have no device node here.
  ASSERT_EQ(flock(held.DeviceFd(), LOCK_EX | LOCK_NB), 0);

  // The filter applies to the description as well as to the list, so the two stay in step.
  const Listing free = List(fx.Table(), true);
  EXPECT_EQ(free.ports, (Names{"COM33"}));
  EXPECT_EQ(free.info, " \r  COM33 : PL2303 Serial Port / Mobile Action MA-8910P (" +
                           fx.DeviceDir() + "/ttyUSB0)  \r ");

  // Taken while the lock is still held: without the test for free ports, neither a lock nor a
  // missing node removes a port.
  EXPECT_EQ(List(fx.Table(), false).ports, (Names{"COM5", "COM33", "COM66", "COM129"}));

  // Only the lock is released and the terminal stays open, so the return of COM66 is due to the
  // lock alone. COM5 and COM129 still have no node.
  flock(held.DeviceFd(), LOCK_UN);
  EXPECT_EQ(List(fx.Table(), true).ports, (Names{"COM33", "COM66"}));
}

TEST(ComPortAccesible, AnswersWhetherThePortCanBeOpenedNow) {
  SysfsFixture fx;
  BuildExampleMachine(fx);
  Pty gps;
  fx.LinkDeviceNode("ttyUSB0", gps.Path());
  fx.LinkDeviceNode("ttyS4", "/dev/null");  // not a terminal
  TGpsNmea link;
  link.SetPlatform(TGpsPlatform{fx.Table()});

  EXPECT_TRUE(link.ComPortAccesible(33));
  EXPECT_FALSE(link.ComPortAccesible(5)) << "not a terminal";
  EXPECT_FALSE(link.ComPortAccesible(66)) << "no device node";
  EXPECT_FALSE(link.ComPortAccesible(2)) << "no such device";
  EXPECT_FALSE(link.ComPortAccesible(1)) << "placeholder port";
  // The same port was accessible above, so the lock is the one thing that changes the answer.
  // flock locks belong to an open file description, so a separate open conflicts even within one
  // process.
  ASSERT_EQ(flock(gps.DeviceFd(), LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(link.ComPortAccesible(33)) << "held by another opener";
}

// Counts the inotify events waiting on `fd`.
int PendingEvents(int fd) {
  // The buffer is read through an inotify_event pointer and must have that type's alignment.
  alignas(inotify_event) char buffer[4096];
  int count = 0;
  // The descriptor must be non-blocking: once the queue is empty read returns -1 and ends the
  // loop, where a blocking one would wait. Reading also removes the events, so a later call counts
  // just the new ones.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events vary in size: a fixed header followed by len bytes of name, so the step must
      // include both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      ++count;
    }
  }
  return count;
}

TEST(ComPortAccesible, ZeroAndAbove256AreFalseWithoutTouchingAnything) {
  SysfsFixture fx;
  BuildExampleMachine(fx);
  Pty gps;
  fx.LinkDeviceNode("ttyUSB0", gps.Path());
  TGpsNmea link;
  link.SetPlatform(TGpsPlatform{fx.Table()});
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, gps.Path().c_str(), IN_OPEN | IN_ACCESS), 0);
  // Watching the class directory as well shows that a number out of range is refused before the
  // table is read, not merely before the device is opened.
  ASSERT_GE(inotify_add_watch(watch, (fx.SysfsRoot() + "/class/tty").c_str(), IN_OPEN), 0);

  // 0 and 257 lie just outside the range 1 to 256, and 65535 is far above it.
  EXPECT_FALSE(link.ComPortAccesible(0));
  EXPECT_FALSE(link.ComPortAccesible(257));
  EXPECT_FALSE(link.ComPortAccesible(65535));
  EXPECT_EQ(PendingEvents(watch), 0);

  // The watch does see a real check: the table read and the device opened.
  EXPECT_TRUE(link.ComPortAccesible(33));
  // The previous count emptied the queue, so these events come from the check of port 33. A lower
  // bound is enough, since one check may open or read something more than once.
  EXPECT_GE(PendingEvents(watch), 2);
  close(watch);
}

TEST(ListerComPort, AnEntryThatIsNotTextStopsTheListing) {
  struct Row {
    const char* name;
    // Damages one entry of a complete example machine; lambdas without captures convert to this
    // pointer type.
    void (*spoil)(SysfsFixture&);
    const char* message;
  };
  const Row rows[] = {
      {"udev record is a directory",
       [](SysfsFixture& fx) {
         // The file has to go first, because create_directory does not turn an existing file into
         // a directory.
         std::filesystem::remove(fx.UdevDataDir() + "/c188:0");
         std::filesystem::create_directory(fx.UdevDataDir() + "/c188:0");
       },
       "Type de données incorrect pour 'c188:0'"},
      {"product string holds a NUL byte",
       [](SysfsFixture& fx) {
         // The explicit length 10 keeps what follows the NUL: six characters, the NUL, a space,
         // "7" and the line feed.
         fx.WriteAttribute("devices/pci0000:00/0000:00:14.0/usb1/1-2/product",
                           std::string("u-blox\0 7\n", 10));
       },
       "Type de données incorrect pour 'product'"},
      {"dev attribute is a directory",
       [](SysfsFixture& fx) {
         const std::string dev = fx.SysfsRoot() + "/class/tty/ttyUSB0/dev";
         std::filesystem::remove(dev);
         std::filesystem::create_directory(dev);
       },
       "Type de données incorrect pour 'dev'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new fixture for each row, so the damage of one row cannot cause the error expected in the
    // next.
    SysfsFixture fx;
    BuildExampleMachine(fx);
    r.spoil(fx);
    TGpsNmea link;
    link.SetPlatform(TGpsPlatform{fx.Table()});
    // A marker text, so that the check after the handler notices even a partial write to the
    // output parameter before the throw.
    std::string info = "unchanged";
    try {
      link.ListerComPort(false, info);
      ADD_FAILURE() << "no error raised";
    } catch (const EPlatformError& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
    EXPECT_EQ(info, "unchanged") << "no half-built text reaches the caller";
  }
}

// Not a check: prints this machine's ports and the listing's time, which
// the window pays at start on the user-interface thread.
TEST(ListerComPort, RunsOnThisMachine) {
  TGpsNmea link;
  link.SetPlatform(TGpsPlatform{TSerialDeviceTable()});
  std::string info;
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<std::vector<std::string>> ports = link.ListerComPort(false, info);
  // The clock is read before the text is converted and printed, so the time covers the listing
  // alone.
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::string shown = info;
  for (char& c : shown) {
    // A bare carriage return would make a terminal write each port over the previous one.
    if (c == '\r') c = '\n';
  }
  std::printf("%zu port(s) in %.3f ms:%s\n", ports->size(), took.count(), shown.c_str());
  RecordProperty("milliseconds", std::to_string(took.count()));
  // Holds for whatever ports the machine has, including none.
  for (const std::string& p : *ports) EXPECT_TRUE(p.starts_with("COM")) << p;
}

}  // namespace
}  // namespace talvik
