// Who may set the clock through the helper, decided on real files by real
// users: root, and the members of the helper's group when the helper carries
// cap_sys_time+ep; nobody whose bounding set lacks CAP_SYS_TIME. Each case
// runs in a child that takes the user's identity; the files are never run.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "clock/HelperClock.h"
#include "support/ChildProcess.h"
#include "support/Prerequisite.h"
#include "support/ScratchDir.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// The helper's group in these cases: a number no account uses.
constexpr gid_t kClockGroup = 64999;

enum class TWho { Root, Outsider, Member };

struct Row {
  const char* Name;
  bool Exists;
  bool FileRight;  // cap_sys_time+ep on the file
  TWho Who;
  bool BoundDropped;  // CAP_SYS_TIME dropped from the bounding set first
  TClockRight Expected;
};

// ClockHelperRight(path) as `who` sees it, in a child process.
int RightInChild(const std::string& path, TWho who, bool boundDropped) {
  return test::ExitStatusInChild([&] {
    if (boundDropped && cap_drop_bound(CAP_SYS_TIME) != 0) return 100;
    if (who != TWho::Root) {
      const gid_t groups[] = {kClockGroup};
      if (setgroups(who == TWho::Member ? 1 : 0, groups) != 0 ||
          setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
        return 101;
    }
    return static_cast<int>(ClockHelperRight(path));
  });
}

TEST(HelperRight, RootAndTheGroupsMembersOnly) {
  if (geteuid() != 0) {
    TALVIK_PREREQUISITE_MISSING() << "runs as root: the cases take other users' identities";
  }
  const test::ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  // Open to the other users the cases run as.
  chmod(scratch.Path().c_str(), 0755);
  const fs::path dir = scratch.Path();

  const Row rows[] = {
      {"no helper", false, true, TWho::Root, false, TClockRight::HelperMissing},
      {"root, whatever the file carries", true, false, TWho::Root, false, TClockRight::Granted},
      {"root without the right in its bounding set", true, true, TWho::Root, true,
       TClockRight::HelperWithoutRight},
      {"a user outside the group", true, true, TWho::Outsider, false, TClockRight::NotAllowed},
      {"a member of the group", true, true, TWho::Member, false, TClockRight::Granted},
      {"a member, the helper without its capability", true, false, TWho::Member, false,
       TClockRight::HelperWithoutRight},
      {"a member without the right in the bounding set", true, true, TWho::Member, true,
       TClockRight::HelperWithoutRight},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const std::string path = (dir / ("set-clock-" + std::to_string(n++))).string();
    if (r.Exists) {
      std::ofstream(path) << "#!/bin/sh\nexit 0\n";
      // As installed: root:group, 0750; chown before setcap, which a change
      // of owner would clear.
      ASSERT_EQ(chown(path.c_str(), 0, kClockGroup), 0);
      ASSERT_EQ(chmod(path.c_str(), 0750), 0);
      if (r.FileRight) {
        cap_t caps = cap_from_text("cap_sys_time=ep");
        ASSERT_NE(caps, nullptr);
        const int set = cap_set_file(path.c_str(), caps);
        cap_free(caps);
        ASSERT_EQ(set, 0) << "file capabilities not supported in " << dir;
      }
    }
    EXPECT_EQ(RightInChild(path, r.Who, r.BoundDropped), static_cast<int>(r.Expected));
  }
}

}  // namespace
}  // namespace talvik
