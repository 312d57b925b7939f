#include <gtest/gtest.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "clock/LinuxSystemClock.h"
#include "support/FakeClock.h"
#include "support/Prerequisite.h"
#include "support/SelfExec.h"
#include "support/WithoutClockRight.h"

namespace talvik {
namespace {

constexpr char kChildMarker[] = "TALVIK_CLOCK_CHILD";

// True when this process could hold CAP_SYS_TIME in any way: in its
// bounding, permitted or effective set.
bool MayHoldSysTime() {
  if (cap_get_bound(CAP_SYS_TIME) != 0) return true;
  cap_t caps = cap_get_proc();
  if (caps == nullptr) return true;
  cap_flag_value_t permitted = CAP_SET;
  cap_flag_value_t effective = CAP_SET;
  cap_get_flag(caps, CAP_SYS_TIME, CAP_PERMITTED, &permitted);
  cap_get_flag(caps, CAP_SYS_TIME, CAP_EFFECTIVE, &effective);
  cap_free(caps);
  return permitted == CAP_SET || effective == CAP_SET;
}

TEST(LinuxSystemClock, NowFollowsTheRealClock) {
  const LinuxSystemClock clock;
  EXPECT_NEAR(clock.NowUtc(), test::RealNowUtc(), 1.0 / kSecondsPerDay);
}

// Runs only in the child started below, whose CAP_SYS_TIME was dropped. It
// asks for the time read just before, so that nothing would move even if
// the drop had failed; and it refuses to call at all while the right could
// be held.
[[maybe_unused]] const bool kChildRegistered =
    test::RegisterChildTest("LinuxSystemClockChild", "RefusedWithoutTheRight", kChildMarker, [] {
      ASSERT_FALSE(MayHoldSysTime()) << "CHILD-HOLDS-SYS-TIME: not calling the real clock";
      LinuxSystemClock clock;
      const TDateTime before = clock.NowUtc();
      EXPECT_FALSE(clock.SetUtc(DecodeDateTime(before), std::chrono::milliseconds(1)));
      EXPECT_EQ(clock.LastError(), EPERM);
      EXPECT_EQ(clock.LastRefusal(), TClockRefusal::NoRight);
      EXPECT_NEAR(clock.NowUtc(), before, 2.0 / kSecondsPerDay);
      std::printf("CHILD-REFUSED errno=%d\n", clock.LastError());
    });

TEST(LinuxSystemClock, RefusedInChildWithoutSysTime) {
  if (access(test::kCapsh, X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "capsh (package libcap2-bin) is missing";
  }
  const test::TCommandResult r = test::RunShell(
      test::WithoutClockRight(test::SelfCommand("LinuxSystemClockChild.*", kChildMarker)));
  if (r.Output.find("LinuxSystemClockChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "capsh could not start the restricted child:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-REFUSED errno=1"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik
