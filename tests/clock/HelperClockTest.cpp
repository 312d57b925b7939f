#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "clock/HelperArguments.h"
#include "clock/HelperClock.h"
#include "clockhelper/ClockRequest.h"
#include "support/ChildProcess.h"
#include "support/Prerequisite.h"
#include "support/ScratchDir.h"
#include "support/SelfExec.h"
#include "support/SetClockPath.h"
#include "support/WithoutClockRight.h"

namespace talvik {
namespace {

constexpr char kChildMarker[] = "TALVIK_HELPER_CLOCK_CHILD";
constexpr std::chrono::microseconds kSomeUncertainty{1'500};

// A stand-in for the helper: a script that writes down its argument count,
// its arguments and its environment, says something and ends with `status`.
std::string WriteStandIn(const std::string& dir, int status) {
  const std::string path = dir + "/stand-in-" + std::to_string(status);
  std::ofstream(path) << "#!/bin/sh\n"
                      << "{ echo \"$#\"; echo \"$1\"; echo \"$2\"; echo \"$3\"; /usr/bin/env; } > '"
                      << dir << "/seen'\n"
                      << "echo 'said on stdout'\n"
                      << "echo 'said on stderr' >&2\n"
                      << "exit " << status << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

long long Nanos(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

TEST(HelperClock, StartsTheHelperWithTheTimeAndItsInstantAndNothingElse) {
  test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // Something of this process's environment that the helper must not see.
  setenv("TALVIK_NOT_FOR_THE_HELPER", "1", 1);

  struct Row {
    const char* Name;
    int Status;
    bool Set;
  };
  for (const Row& r : {Row{"set", kHelperDone, true}, Row{"no right", kHelperNoRight, false},
                       Row{"bad request", kHelperBadRequest, false}}) {
    SCOPED_TRACE(r.Name);
    HelperClock clock(WriteStandIn(dir.Path(), r.Status));
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    EXPECT_EQ(clock.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty), r.Set);
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_EQ(clock.LastStatus(), r.Status);
    // Only the system's EPERM is a missing right.
    if (!r.Set) {
      EXPECT_EQ(clock.LastRefusal(), r.Status == kHelperNoRight ? TClockRefusal::NoRight
                                                                 : TClockRefusal::Other);
    }
    EXPECT_NE(clock.LastMessage().find("said on stdout"), std::string::npos);
    EXPECT_NE(clock.LastMessage().find("said on stderr"), std::string::npos);

    std::ifstream seen(dir.Path() + "/seen");
    std::string count, time, instantText, uncertainty, environment;
    std::getline(seen, count);
    std::getline(seen, time);
    std::getline(seen, instantText);
    std::getline(seen, uncertainty);
    environment.assign(std::istreambuf_iterator<char>(seen), {});
    EXPECT_EQ(count, "3");
    EXPECT_EQ(time, "2026-03-01T12:00:00.250Z");
    EXPECT_EQ(uncertainty, "1500");
    // The instant is the monotonic clock read during the call.
    timespec instant{};
    ASSERT_TRUE(ParseMonotonicArgument(instantText, instant)) << instantText;
    EXPECT_LE(Nanos(before), Nanos(instant));
    EXPECT_LE(Nanos(instant), Nanos(after));
    EXPECT_EQ(environment.find("TALVIK_NOT_FOR_THE_HELPER"), std::string::npos) << environment;
  }
  unsetenv("TALVIK_NOT_FOR_THE_HELPER");
}

// A stand-in for the helper that runs `body` and nothing else.
std::string WriteScript(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// Only a helper that ended with status 0 set the clock: each other status,
// and a helper that did not end by itself, is a failed setting.
TEST(HelperClock, OnlyAHelperThatEndedWithZeroSetTheClock) {
  test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  struct Row {
    const char* Name;
    const char* Body;
    bool Set;
    int Status;
  };
  const Row rows[] = {
      {"set", "exit 0", true, kHelperDone},
      {"request refused", "exit 64", false, kHelperBadRequest},
      {"the system refused", "exit 71", false, kHelperRefused},
      {"no right", "exit 77", false, kHelperNoRight},
      {"another status", "exit 3", false, 3},
      {"the highest status", "exit 255", false, 255},
      {"killed by a signal", "kill -KILL $$", false, -1},
      {"ended by a signal it did not catch", "kill -TERM $$", false, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    HelperClock clock(WriteScript(dir.Path(), "stand-in", r.Body));
    EXPECT_EQ(clock.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty), r.Set);
    EXPECT_EQ(clock.LastStatus(), r.Status);
    if (r.Status == -1) {
      EXPECT_NE(clock.LastMessage().find("signal"), std::string::npos) << clock.LastMessage();
    }
  }
}

// A launcher may start the program with SIGCHLD ignored. The kernel then
// reaps the helper itself, and no exit status is left to read: nothing,
// a refusal least of all, passes for a setting. The program puts the
// default disposition back at start, and the helper's word counts again.
TEST(HelperClock, NoSettingWhileChildrenAreReapedUnseenUntilTheDefaultIsBack) {
  test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string refusing = WriteScript(dir.Path(), "refusing", "exit 77");
  const std::string setting = WriteScript(dir.Path(), "setting", "exit 0");
  // Each check in a child of its own, whose signal dispositions the test
  // may change; the child's status says which check failed.
  const int status = test::ExitStatusInChild([&] {
    signal(SIGCHLD, SIG_IGN);
    HelperClock refused(refusing);
    if (refused.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty)) return 1;
    if (refused.LastStatus() != -1) return 2;
    HelperClock unseen(setting);
    if (unseen.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty)) return 3;
    RestoreDefaultChildSignal();
    HelperClock set(setting);
    if (!set.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty)) return 4;
    HelperClock refusedAgain(refusing);
    if (refusedAgain.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty)) return 5;
    return refusedAgain.LastStatus() == kHelperNoRight ? 0 : 6;
  });
  EXPECT_NE(status, 1) << "a refused setting was reported as done";
  EXPECT_NE(status, 2) << "a status that was never read was reported";
  EXPECT_NE(status, 3) << "a setting nobody could confirm was reported as done";
  EXPECT_NE(status, 4) << "with SIGCHLD back to its default, a setting was not seen";
  EXPECT_EQ(status, 0);
}

TEST(HelperClock, AMissingHelperIsAFailedSetting) {
  HelperClock clock("/nonexistent/talvik-time/set-clock");
  EXPECT_FALSE(clock.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty));
  EXPECT_EQ(clock.LastStatus(), -1);
  EXPECT_NE(clock.LastMessage().find("/nonexistent/talvik-time/set-clock"), std::string::npos);
  EXPECT_EQ(clock.LastRefusal(), TClockRefusal::Other);
}

// A helper this account may not run (outside its group, it is not
// executable for it) is a missing right too.
TEST(HelperClock, AHelperThisAccountMayNotRunIsAMissingRight) {
  test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string helper = WriteScript(dir.Path(), "locked", "exit 0");
  ASSERT_EQ(chmod(helper.c_str(), 0644), 0);
  // Without any execute bit, root may not run it either.
  HelperClock clock(helper);
  EXPECT_FALSE(clock.SetUtc({2026, 3, 1, 12, 0, 0, 250}, kSomeUncertainty));
  EXPECT_EQ(clock.LastRefusal(), TClockRefusal::NoRight) << clock.LastMessage();
}

// Runs only in the child started below, whose bounding set lacks
// CAP_SYS_TIME: the real helper, asked for the time it is now, is refused.
[[maybe_unused]] const bool kChildRegistered =
    test::RegisterChildTest("HelperClockChild", "RefusedWithoutTheRight", kChildMarker, [] {
      HelperClock clock(test::kSetClockPath);
      EXPECT_FALSE(clock.SetUtc(DecodeDateTime(clock.NowUtc()), kSomeUncertainty));
      EXPECT_EQ(clock.LastStatus(), kHelperNoRight) << clock.LastMessage();
      EXPECT_EQ(clock.LastRefusal(), TClockRefusal::NoRight);
      std::printf("CHILD-REFUSED status=%d\n", clock.LastStatus());
    });

TEST(HelperClock, TheRealHelperIsRefusedWithoutTheRight) {
  if (access(test::kCapsh, X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "capsh (package libcap2-bin) is missing";
  }
  const test::TCommandResult r = test::RunShell(
      test::WithoutClockRight(test::SelfCommand("HelperClockChild.*", kChildMarker)));
  ASSERT_NE(r.ExitCode, test::kClockRightStillHeldStatus) << r.Output;
  if (r.Output.find("HelperClockChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "capsh could not start the restricted child:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-REFUSED status=77"), std::string::npos) << r.Output;
}

TEST(HelperClock, TheProgramTheBuildMadeRunsTheHelperBuiltBesideIt) {
  test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string program = dir.Path() + "/Talvik_Time";
  const std::string copy = dir.Path() + "/copy";
  const std::string link = dir.Path() + "/link";
  std::ofstream(program) << "program";
  std::ofstream(copy) << "program";
  ASSERT_EQ(symlink(program.c_str(), link.c_str()), 0);
  const std::string built = dir.Path() + "/set-clock";
  const std::string installed = "/usr/libexec/talvik-time/set-clock";

  struct Row {
    const char* Name;
    std::string Self;
    std::string BuiltProgram;
    std::string Chosen;
  };
  const Row rows[] = {
      {"the built program", program, program, built},
      {"the built program by another name", link, program, built},
      {"a copy of it elsewhere", copy, program, installed},
      {"an installed program", "/usr/bin/Talvik_Time", program, installed},
      {"a package build, which names no built program", program, "", installed},
      {"the built program gone", program, dir.Path() + "/gone", installed},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(ChooseClockHelper(r.Self, r.BuiltProgram, built, installed), r.Chosen);
  }
}

}  // namespace
}  // namespace talvik
