#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/DeviceAccess.h"
#include "serial/DeviceHolders.h"
#include "support/ChildProcess.h"
#include "support/HeldDevice.h"
#include "support/Prerequisite.h"
#include "support/PtyPair.h"
#include "support/ScratchDir.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

using test::HeldDevice;
using test::PtyPair;

// --- Who holds a device ---

TEST(DeviceHolders, NamesTheOtherProcessesHoldingTheDevice) {
  PtyPair pty;  // this process holds the device too: it is left out
  EXPECT_TRUE(DeviceHolders(pty.DevicePath()).empty());

  HeldDevice gpsd(pty.DevicePath(), "gpsd");
  ASSERT_GT(gpsd.Pid(), 0);

  std::vector<TDeviceHolder> holders = DeviceHolders(pty.DevicePath());
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].Pid, gpsd.Pid());
  EXPECT_EQ(holders[0].Name, "gpsd");

  // Reached by a link, as /dev/gps0 or the device table's nodes are.
  const test::ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string link = scratch.Path() + "/gps0";
  fs::create_symlink(pty.DevicePath(), link);
  holders = DeviceHolders(link);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].Pid, gpsd.Pid());

  EXPECT_TRUE(DeviceHolders(scratch.Path() + "/missing").empty());
}

// A proc file system of the test's own: which entries count, in which
// order, and what of a process's name is kept.
TEST(DeviceHolders, ReadsOnlyNamesAndKeepsNamesPrintable) {
  const test::ScratchDir proc;
  ASSERT_FALSE(proc.Path().empty());
  PtyPair pty;
  const auto process = [&](const std::string& pid, const std::string& comm,
                           const std::vector<std::string>& targets) {
    fs::create_directories(proc.Path() + "/" + pid + "/fd");
    std::ofstream(proc.Path() + "/" + pid + "/comm") << comm;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      fs::create_symlink(targets[i], proc.Path() + "/" + pid + "/fd/" + std::to_string(i));
    }
  };
  process("900", "minicom\n", {"/dev/null", pty.DevicePath()});
  process("45", "gps\x1b[31md\n", {pty.DevicePath()});
  process("46", "other\n", {"/dev/null", "socket:[1234]"});
  process("self", "not a process\n", {pty.DevicePath()});
  process(std::to_string(::getpid()), "this one\n", {pty.DevicePath()});
  process("47", "", {pty.DevicePath()});  // name unreadable

  const std::vector<TDeviceHolder> holders = DeviceHolders(pty.DevicePath(), proc.Path());
  ASSERT_EQ(holders.size(), 3u);
  EXPECT_EQ(holders[0].Pid, 45);
  EXPECT_EQ(holders[0].Name, "gps?[31md");
  EXPECT_EQ(holders[1].Pid, 47);
  EXPECT_EQ(holders[1].Name, "");
  EXPECT_EQ(holders[2].Pid, 900);
  EXPECT_EQ(holders[2].Name, "minicom");
}

// --- Who may open a device ---

// DeviceAccessOf(path) seen by nobody (uid 65534, primary group nogroup
// 65534), with `gid` as its group and `extra` as its only other one, in a
// child; the facts come back in its exit status.
int AccessBitsAsNobody(const std::string& path, gid_t gid, const std::vector<gid_t>& extra) {
  return test::ExitStatusInChild([&] {
    if (::setgroups(extra.size(), extra.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      return 255;
    const TDeviceAccess a = DeviceAccessOf(path);
    if (a.Login != "nobody") return 254;
    return (a.GroupIsRoot ? 1 : 0) | (a.GroupMayReadWrite ? 2 : 0) | (a.SessionInGroup ? 4 : 0) |
           (a.AccountInGroup ? 8 : 0) | (a.Group.empty() ? 16 : 0);
  });
}

TEST(DeviceAccessOf, TellsTheNodesGroupAndWhereTheAccountStands) {
  if (::geteuid() != 0) {
    TALVIK_PREREQUISITE_MISSING() << "runs as root: the cases take another user's identity";
  }
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) TALVIK_PREREQUISITE_MISSING() << "no group dialout on this machine";
  const gid_t dialoutGid = dialout->gr_gid;
  constexpr gid_t kNogroup = 65534;

  PtyPair pty;
  const std::string path = pty.DevicePath();
  struct Row {
    const char* name;
    gid_t nodeGroup;
    mode_t mode;
    gid_t processGroup;
    std::vector<gid_t> extra;
    int expected;
  };
  const Row rows[] = {
      {"dialout's device, the account outside", dialoutGid, 0660, kNogroup, {}, 2},
      {"dialout's device, the session in dialout", dialoutGid, 0660, kNogroup, {dialoutGid}, 2 | 4},
      {"the group may only write", dialoutGid, 0620, kNogroup, {}, 0},
      {"root's device", 0, 0660, kNogroup, {}, 1 | 2},
      // nogroup is nobody's primary group in the account database: the next
      // login brings it, this session (started in another group) lacks it.
      {"the account's primary group, missing from the session",
       kNogroup,
       0660,
       dialoutGid,
       {},
       2 | 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(::chown(path.c_str(), 0, r.nodeGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), r.mode), 0);
    EXPECT_EQ(AccessBitsAsNobody(path, r.processGroup, r.extra), r.expected);
  }
  EXPECT_EQ(AccessBitsAsNobody(path + "-missing", kNogroup, {}), 16) << "a node that is not there";

  const TDeviceAccess root = DeviceAccessOf(path);
  EXPECT_EQ(root.Login, "root");
  EXPECT_EQ(root.Group, "nogroup");
}

}  // namespace
}  // namespace talvik
