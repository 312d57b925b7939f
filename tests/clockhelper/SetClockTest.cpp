// The helper as installed runs it: the real program, in a process whose
// bounding set lacks CAP_SYS_TIME, so that it cannot gain the right whatever
// its file carries. The shell that starts it checks that first and stops
// otherwise: no test can set this machine's clock.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "clock/HelperArguments.h"
#include "clockhelper/ClockRequest.h"
#include "common/DateTime.h"
#include "support/Prerequisite.h"
#include "support/SelfExec.h"
#include "support/SetClockPath.h"
#include "support/WithoutClockRight.h"

namespace talvik {
namespace {

// Runs the helper with `args`, and an empty environment, without the right
// to set the clock.
test::TCommandResult RunWithoutTheRight(const std::vector<std::string>& args) {
  std::string command = "exec env -i " + test::ShellQuote(test::kSetClockPath);
  for (const std::string& a : args) {
    command += ' ';
    command += test::ShellQuote(a);
  }
  return test::RunShell(test::WithoutClockRight(command));
}

timespec Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t;
}

class SetClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(test::kCapsh, X_OK) != 0) {
      TALVIK_PREREQUISITE_MISSING() << "capsh (package libcap2-bin) is missing";
    }
  }
};

TEST_F(SetClockTest, RequestsRefusedBeforeAnySystemCall) {
  const timespec mono = Now(CLOCK_MONOTONIC);
  const std::string instant = MonotonicArgument(mono);
  const std::string later = MonotonicArgument({mono.tv_sec + 3600, mono.tv_nsec});
  struct Row {
    const char* Name;
    std::vector<std::string> Args;
    TRequestError Error;
  };
  const std::string u = "1500";
  std::vector<Row> rows = {
      {"no argument", {}, TRequestError::ArgumentCount},
      {"time only", {"2026-03-01T12:00:00.250Z"}, TRequestError::ArgumentCount},
      {"time and instant without the uncertainty",
       {"2026-03-01T12:00:00.250Z", instant},
       TRequestError::ArgumentCount},
      {"an extra argument",
       {"2026-03-01T12:00:00.250Z", instant, u, "--force"},
       TRequestError::ArgumentCount},
      {"local time", {"2026-03-01T13:00:00.250+01:00", instant, u}, TRequestError::MalformedUtc},
      {"no such day", {"2026-02-30T12:00:00.000Z", instant, u}, TRequestError::MalformedUtc},
      {"receiver's week rollover",
       {"1999-07-17T12:00:00.000Z", instant, u},
       TRequestError::UtcOutOfRange},
      {"instant in seconds only",
       {"2026-03-01T12:00:00.250Z", "12", u},
       TRequestError::MalformedInstant},
      {"uncertainty in seconds",
       {"2026-03-01T12:00:00.250Z", instant, "0.0015"},
       TRequestError::MalformedUncertainty},
      {"negative uncertainty",
       {"2026-03-01T12:00:00.250Z", instant, "-1500"},
       TRequestError::MalformedUncertainty},
      {"instant an hour ahead",
       {"2026-03-01T12:00:00.250Z", later, u},
       TRequestError::InstantInFuture},
      {"instant 18 446 744 073 s ahead, whose nanoseconds wrap to 0.7 s",
       {"2026-03-01T12:00:00.250Z",
        MonotonicArgument({mono.tv_sec + 18'446'744'073LL, mono.tv_nsec}), u},
       TRequestError::InstantInFuture},
      // Two seconds old when the rows are made, and far from too old when
      // the helper runs even on a busy machine: the time it would set is in
      // 2100.
      {"the last second of 2099 asked for 2 s ago",
       {"2099-12-31T23:59:59.000Z", MonotonicArgument({mono.tv_sec - 2, mono.tv_nsec}), u},
       TRequestError::UtcOutOfRange},
  };
  if (mono.tv_sec > kLongestDelaySeconds) {
    rows.push_back({"instant from the machine's start",
                    {"2026-03-01T12:00:00.250Z", "0.000000000", u},
                    TRequestError::InstantTooOld});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const test::TCommandResult result = RunWithoutTheRight(r.Args);
    ASSERT_NE(result.ExitCode, test::kClockRightStillHeldStatus) << result.Output;
    EXPECT_EQ(result.ExitCode, kHelperBadRequest) << result.Output;
    EXPECT_NE(result.Output.find(std::string("set-clock : demande refusee : ") +
                                 RequestErrorText(r.Error)),
              std::string::npos)
        << result.Output;
  }
}

// A well-formed request for the time it is now reaches the system call,
// which refuses it: the helper says so and ends with its own status.
TEST_F(SetClockTest, WithoutTheRightTheSystemRefuses) {
  timespec now = Now(CLOCK_REALTIME);
  const time_t seconds = now.tv_sec;
  tm utc{};
  gmtime_r(&seconds, &utc);
  const std::string time =
      UtcArgument({utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                   utc.tm_sec, static_cast<int>(now.tv_nsec / 1'000'000)});
  const test::TCommandResult result =
      RunWithoutTheRight({time, MonotonicArgument(Now(CLOCK_MONOTONIC)), "1500"});
  ASSERT_NE(result.ExitCode, test::kClockRightStillHeldStatus) << result.Output;
  EXPECT_EQ(result.ExitCode, kHelperNoRight) << result.Output;
  EXPECT_NE(result.Output.find("set-clock : pas le droit de mettre l'horloge a l'heure"),
            std::string::npos)
      << result.Output;
}

}  // namespace
}  // namespace talvik
