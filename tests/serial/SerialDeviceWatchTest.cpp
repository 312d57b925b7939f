/*
 * Checks that a watch tells changes that may concern a serial device from those that do not. Each
 * test starts a watch over a fixture's device directory and udev database, makes one change and
 * then asks TakeChanges(), while Readable() looks at the descriptor as an event loop would. The
 * watch has to exist before the change, because inotify reports only what happens once it is set
 * up.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "serial/SerialDeviceWatch.h"
#include "support/Prerequisite.h"
#include "support/SysfsFixture.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

using test::SysfsFixture;

// Whether the watch's descriptor is readable now, without waiting: inotify
// queues an event before the call that caused it returns.
bool Readable(const ISerialDeviceWatch& watch) {
  // The time-out of 0 makes poll return at once. No event (0) and a failed poll (-1) both count as
  // not readable.
  pollfd p{watch.Descriptor(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// Each row changes the fixture's device directory or udev database once;
// the watch says whether that may concern a serial device.
TEST(WatchSerialDevices, ReportsNodesAndUdevRecordsOfCharacterDevices) {
  struct Row {
    const char* name;
    void (*change)(SysfsFixture&);
    bool concerns;
  };
  const Row rows[] = {
      {"node made", [](SysfsFixture& fx) { fx.LinkDeviceNode("ttyACM0", "/dev/null"); }, true},
      {"node removed", [](SysfsFixture& fx) { fs::remove(fx.DeviceDir() + "/ttyUSB0"); }, true},
      {"node renamed",
       [](SysfsFixture& fx) {
         fs::rename(fx.DeviceDir() + "/ttyUSB0", fx.DeviceDir() + "/ttyUSB9");
       },
       true},
      {"udev record renamed into place",
       [](SysfsFixture& fx) {
         // Only the rename produces a name of the form c<major>:<minor>. The row with the
         // temporary file alone does the first half of this and expects no report.
         std::ofstream(fx.UdevDataDir() + "/.#c166:0abc") << "E:ID_MODEL=x\n";
         fs::rename(fx.UdevDataDir() + "/.#c166:0abc", fx.UdevDataDir() + "/c166:0");
       },
       true},
      {"udev record removed", [](SysfsFixture& fx) { fs::remove(fx.UdevDataDir() + "/c188:0"); },
       true},
      {"udev record of a block device",
       [](SysfsFixture& fx) { std::ofstream(fx.UdevDataDir() + "/b8:0") << "E:x=y\n"; }, false},
      {"udev's temporary file alone",
       [](SysfsFixture& fx) { std::ofstream(fx.UdevDataDir() + "/.#c166:0abc") << "E:x=y\n"; },
       false},
      {"a folder made under the device directory",
       [](SysfsFixture& fx) { fs::create_directory(fx.DeviceDir() + "/serial"); }, false},
      {"a record's attributes changed",
       [](SysfsFixture& fx) {
         fs::permissions(fx.UdevDataDir() + "/c188:0", fs::perms::owner_read);
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SysfsFixture fx;
    // The node and the record exist before the watch starts: the rows that remove, rename or alter
    // them need something to work on, and their creation must not be reported.
    fx.LinkDeviceNode("ttyUSB0", "/dev/null");
    fx.WriteUdevData("188:0", "E:ID_MODEL=USB-Serial_Controller\n");
    const std::unique_ptr<ISerialDeviceWatch> watch = WatchSerialDevices(fx.Table());
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(Readable(*watch));
    EXPECT_FALSE(watch->TakeChanges()) << "nothing before the change";

    r.change(fx);
    // A change that is of no concern may still have queued an event, so the call has to empty the
    // queue even when it answers false. Otherwise the descriptor would stay readable and a poll
    // loop would keep waking.
    EXPECT_EQ(watch->TakeChanges(), r.concerns);
    EXPECT_FALSE(Readable(*watch)) << "every change taken at once";
    EXPECT_FALSE(watch->TakeChanges());
  }
}

TEST(WatchSerialDevices, AMachineWithoutUdevIsWatchedAllTheSame) {
  SysfsFixture fx;
  // The directory goes before the watch is set up, so the watch has to work from the device
  // directory alone.
  fs::remove_all(fx.UdevDataDir());
  const std::unique_ptr<ISerialDeviceWatch> watch = WatchSerialDevices(fx.Table());
  ASSERT_NE(watch, nullptr);
  fx.LinkDeviceNode("ttyUSB0", "/dev/null");
  EXPECT_TRUE(Readable(*watch));
  EXPECT_TRUE(watch->TakeChanges());
}

}  // namespace
}  // namespace talvik
