// The helper's system calls, in order, for each outcome of a request: a
// recorder stands in for the system, so that no call reaches this
// machine's clock.
#include <gtest/gtest.h>
#include <sys/timex.h>

#include <cerrno>
#include <string>
#include <vector>

#include "clock/HelperArguments.h"
#include "clock/SystemClock.h"
#include "clockhelper/ClockRequest.h"
#include "clockhelper/ClockSetting.h"

namespace talvik {
namespace {

// Midnight's 1 772 323 200 plus 43 200. The requests ask for 0.25 s past this second and are moved
// on by 0.5 s, so tv_sec stays the same.
constexpr time_t k2026_03_01_noon = 1'772'366'400;  // 2026-03-01T12:00:00Z

// Answers each call as told and writes it down.
struct RecordedCalls {
  // What the system answers.
  timespec Monotonic{200, 0};
  // The four error fields hold an errno value that the matching call returns, with 0 for success.
  // Errors travel as return values here; errno itself is not touched.
  int MonotonicError = 0;
  int SetError = 0;
  int ReadError = 0;
  int MarkError = 0;
  // The status bits that a read reports. By default the clock is unsynchronised.
  int KernelStatus = STA_UNSYNC;

  // One entry per call, in order. Comparing the whole list catches a call that is missing, extra
  // or out of place.
  std::vector<std::string> Calls;
  timespec SetTo{};
  // The structure passed to the last write; it stays zeroed when no write was made.
  timex Marked{};

  int ReadMonotonic(timespec& now) {
    Calls.push_back("clock_gettime(CLOCK_MONOTONIC)");
    // On failure now keeps what the caller put there, so code that ignored the error would not get
    // a usable reading from the recorder.
    if (MonotonicError == 0) now = Monotonic;
    return MonotonicError;
  }
  int SetRealtime(const timespec& time) {
    Calls.push_back("clock_settime(CLOCK_REALTIME)");
    // Kept even when the call is about to be refused, so that the rows with EPERM and EINVAL can
    // check the time too.
    SetTo = time;
    return SetError;
  }
  int Adjtimex(timex& state) {
    // adjtimex is a single call for both directions: modes 0 changes nothing and fills in the
    // structure, while set bits name the fields to change.
    if (state.modes == 0) {
      Calls.push_back("adjtimex(read)");
      if (ReadError != 0) return ReadError;
      state.status = KernelStatus;
      // Both errors start at the kernel's limit, unlike the 1 500 that the tests expect written,
      // so passing the read values straight back would show up.
      state.maxerror = kKernelPhaseLimitMicros;
      state.esterror = kKernelPhaseLimitMicros;
      return 0;
    }
    Calls.push_back("adjtimex(write)");
    Marked = state;
    return MarkError;
  }
};
// The recorder and the real calls must satisfy the same concept. If either interface drifts, the
// build fails here rather than the tests exercising a shape the real program no longer has.
static_assert(ClockSystemCalls<RecordedCalls>);
static_assert(ClockSystemCalls<TSystemCalls>);

// Each list extends the one before it by a call, because the helper stops at the first step that
// fails or does not apply. The last list is the complete sequence.
const std::vector<std::string> kNone;
const std::vector<std::string> kReadOnly = {"clock_gettime(CLOCK_MONOTONIC)"};
const std::vector<std::string> kSetOnly = {"clock_gettime(CLOCK_MONOTONIC)",
                                           "clock_settime(CLOCK_REALTIME)"};
const std::vector<std::string> kSetAndRead = {"clock_gettime(CLOCK_MONOTONIC)",
                                              "clock_settime(CLOCK_REALTIME)", "adjtimex(read)"};
const std::vector<std::string> kSetAndMark = {"clock_gettime(CLOCK_MONOTONIC)",
                                              "clock_settime(CLOCK_REALTIME)", "adjtimex(read)",
                                              "adjtimex(write)"};

TEST(ClockSetting, TheCallsMadeForEachOutcome) {
  struct Row {
    const char* Name;
    std::vector<std::string> Args;
    // Sets up the recorder's answers before the run. A plain function pointer is enough because
    // the lambdas capture nothing.
    void (*Prepare)(RecordedCalls&);
    std::vector<std::string> Calls;
    int Status;
    TRequestError Request;
    // NotReached goes with every row in which the clock was not set, whatever the reason.
    TKernelSync Sync;
  };
  const auto nothing = [](RecordedCalls&) {};
  const std::string time = "2026-03-01T12:00:00.250Z";
  const std::string instant = "199.500000000";  // 0.5 s before the recorder's now
  // The status follows the clock alone: once clock_settime succeeds it is kHelperDone, even if
  // adjtimex then fails or is skipped, and Sync tells those cases apart. A malformed last argument
  // still prevents the first call, so parsing is complete before the system is touched. The
  // recorder's now is 200 s, so the instants 100 and 300 lie 100 s too far on either side. An
  // unreadable clock shares its status with a refused setting, not with a bad request.
  const Row rows[] = {
      {"malformed time: no call at all",
       {"2026-03-01T12:00:00", instant, "1500"},
       nothing,
       kNone,
       kHelperBadRequest,
       TRequestError::MalformedUtc,
       TKernelSync::NotReached},
      {"the old two-argument form: no call at all",
       {time, instant},
       nothing,
       kNone,
       kHelperBadRequest,
       TRequestError::ArgumentCount,
       TKernelSync::NotReached},
      {"malformed uncertainty: no call at all",
       {time, instant, "1.5"},
       nothing,
       kNone,
       kHelperBadRequest,
       TRequestError::MalformedUncertainty,
       TKernelSync::NotReached},
      {"instant too old: the clock is read, not set",
       {time, "100.000000000", "1500"},
       nothing,
       kReadOnly,
       kHelperBadRequest,
       TRequestError::InstantTooOld,
       TKernelSync::NotReached},
      {"instant in the future: the clock is read, not set",
       {time, "300.000000000", "1500"},
       nothing,
       kReadOnly,
       kHelperBadRequest,
       TRequestError::InstantInFuture,
       TKernelSync::NotReached},
      {"no monotonic time: the system's fault",
       {time, instant, "1500"},
       [](RecordedCalls& c) { c.MonotonicError = EINVAL; },
       kReadOnly,
       kHelperRefused,
       TRequestError::ClockUnreadable,
       TKernelSync::NotReached},
      {"no right (EPERM): the kernel is not told anything",
       {time, instant, "1500"},
       [](RecordedCalls& c) { c.SetError = EPERM; },
       kSetOnly,
       kHelperNoRight,
       TRequestError::None,
       TKernelSync::NotReached},
      {"the time refused otherwise (EINVAL)",
       {time, instant, "1500"},
       [](RecordedCalls& c) { c.SetError = EINVAL; },
       kSetOnly,
       kHelperRefused,
       TRequestError::None,
       TKernelSync::NotReached},
      {"set, then marked synchronised",
       {time, instant, "1500"},
       nothing,
       kSetAndMark,
       kHelperDone,
       TRequestError::None,
       TKernelSync::Marked},
      {"set with no uncertainty at all",
       {time, instant, "0"},
       nothing,
       kSetAndMark,
       kHelperDone,
       TRequestError::None,
       TKernelSync::Marked},
      {"set with the largest uncertainty the kernel keeps for 11 minutes",
       {time, instant, std::to_string(kLargestMarkedUncertaintyMicros)},
       nothing,
       kSetAndMark,
       kHelperDone,
       TRequestError::None,
       TKernelSync::Marked},
      {"set, a microsecond too uncertain to mark: no adjtimex at all",
       {time, instant, std::to_string(kLargestMarkedUncertaintyMicros + 1)},
       nothing,
       kSetOnly,
       kHelperDone,
       TRequestError::None,
       TKernelSync::TooUncertain},
      {"set with an unknown uncertainty: not marked",
       {time, instant, UncertaintyArgument(kUncertaintyUnknown)},
       nothing,
       kSetOnly,
       kHelperDone,
       TRequestError::None,
       TKernelSync::TooUncertain},
      // The clock did move: the setting stands, only its copy into the
      // hardware clock is lost.
      {"set, the kernel's state unreadable: still a setting",
       {time, instant, "1500"},
       [](RecordedCalls& c) { c.ReadError = EFAULT; },
       kSetAndRead,
       kHelperDone,
       TRequestError::None,
       TKernelSync::ReadRefused},
      {"set, the marking refused: still a setting",
       {time, instant, "1500"},
       [](RecordedCalls& c) { c.MarkError = EPERM; },
       kSetAndMark,
       kHelperDone,
       TRequestError::None,
       TKernelSync::MarkRefused},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    RecordedCalls system;
    r.Prepare(system);
    std::vector<const char*> args;
    // The pointers refer to strings owned by the row, which outlive the call.
    for (const std::string& a : r.Args) args.push_back(a.c_str());
    const TSettingOutcome outcome =
        RunClockHelper(system, static_cast<int>(args.size()), args.data());
    EXPECT_EQ(system.Calls, r.Calls);
    EXPECT_EQ(outcome.Status, r.Status);
    EXPECT_EQ(outcome.Request, r.Request);
    EXPECT_EQ(outcome.Sync, r.Sync);
    // Two calls or more mean clock_settime was reached, whether or not it succeeded. Shorter lists
    // leave SetTo at zero, with nothing to compare.
    if (system.Calls.size() >= 2) {
      // The time asked for, 0.5 s later.
      EXPECT_EQ(system.SetTo.tv_sec, k2026_03_01_noon);
      // 250 ms asked for, plus the 500 ms between instant 199.5 and now 200.
      EXPECT_EQ(system.SetTo.tv_nsec, 750'000'000);
    }
  }
}

// The kernel is told exactly this: the clock synchronised, to within the
// setting's uncertainty, and nothing else of its state changed.
TEST(ClockSetting, OnlyTheUnsynchronisedBitAndTheErrorsChange) {
  struct Row {
    const char* Name;
    int Status;
  };
  // The rows cover the unsynchronised bit alone, with others beside it, and already clear. In the
  // second row STA_PLL, STA_INS and STA_NANO have to survive.
  const Row rows[] = {
      {"a clock left alone since boot", STA_UNSYNC},
      {"a time service's discipline and a leap second announced",
       STA_UNSYNC | STA_PLL | STA_INS | STA_NANO},
      {"a clock a time service already marked", STA_PLL | STA_FLL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    RecordedCalls system;
    system.KernelStatus = r.Status;
    const char* args[] = {"2026-03-01T12:00:00.250Z", "199.500000000", "1500"};
    // Without a write Marked would hold zeros, and the comparisons below would only repeat that
    // failure in a less clear form.
    ASSERT_EQ(RunClockHelper(system, 3, args).Sync, TKernelSync::Marked);
    // The kernel takes just the fields named in modes, so an additional bit here would make it
    // adopt another value from the structure, such as a frequency or an offset.
    EXPECT_EQ(system.Marked.modes, static_cast<unsigned>(ADJ_STATUS | ADJ_MAXERROR | ADJ_ESTERROR));
    // ADJ_STATUS replaces the writable status bits together rather than one at a time. That is why
    // the state is read first and written back with one bit cleared.
    EXPECT_EQ(system.Marked.status, r.Status & ~STA_UNSYNC);
    // Both errors are in microseconds, the unit of the argument, so 1500 passes through unscaled.
    EXPECT_EQ(system.Marked.maxerror, 1'500);
    EXPECT_EQ(system.Marked.esterror, 1'500);
  }
}

}  // namespace
}  // namespace talvik
