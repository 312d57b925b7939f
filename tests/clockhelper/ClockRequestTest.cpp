#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "clockhelper/ClockRequest.h"

namespace talvik {
namespace {

constexpr time_t k2026_03_01 = 1'772'323'200;  // 2026-03-01T00:00:00Z

}  // namespace

// Failures name the error, not its bytes.
void PrintTo(TRequestError error, std::ostream* out) {
  *out << static_cast<int>(error) << " (\"" << RequestErrorText(error) << "\")";
}

namespace {

TEST(ClockRequest, UtcTimesRead) {
  struct Row {
    const char* Name;
    const char* Text;
    time_t Seconds;
    long Nanos;
  };
  const Row rows[] = {
      {"milliseconds", "2026-03-01T12:00:00.250Z", k2026_03_01 + 43200, 250'000'000},
      {"no fraction", "2026-03-01T00:00:00Z", k2026_03_01, 0},
      {"one fraction digit", "2026-03-01T00:00:00.5Z", k2026_03_01, 500'000'000},
      {"nine fraction digits", "2026-03-01T00:00:00.000000001Z", k2026_03_01, 1},
      {"29 February of a leap year", "2024-02-29T23:59:59Z", 1'709'251'199, 0},
      {"29 February 2000 (divisible by 400)", "2000-02-29T00:00:00Z", 951'782'400, 0},
      {"last second of a year", "2025-12-31T23:59:59.999Z", 1'767'225'599, 999'000'000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    timespec t{};
    ASSERT_TRUE(ParseUtcArgument(r.Text, t));
    EXPECT_EQ(t.tv_sec, r.Seconds);
    EXPECT_EQ(t.tv_nsec, r.Nanos);
  }
}

TEST(ClockRequest, MalformedUtcTimesRefused) {
  struct Row {
    const char* Name;
    const char* Text;
  };
  const Row rows[] = {
      {"empty", ""},
      {"no zone", "2026-03-01T12:00:00.250"},
      {"an offset instead of Z", "2026-03-01T12:00:00+01:00"},
      {"a blank instead of T", "2026-03-01 12:00:00Z"},
      {"lower-case z", "2026-03-01T12:00:00z"},
      {"two-digit year", "26-03-01T12:00:00Z"},
      {"month 13", "2026-13-01T12:00:00Z"},
      {"month 0", "2026-00-01T12:00:00Z"},
      {"day 0", "2026-03-00T12:00:00Z"},
      {"31 April", "2026-04-31T12:00:00Z"},
      {"29 February of a common year", "2026-02-29T12:00:00Z"},
      {"29 February 2100 (divisible by 100)", "2100-02-29T00:00:00Z"},
      {"hour 24", "2026-03-01T24:00:00Z"},
      {"minute 60", "2026-03-01T12:60:00Z"},
      {"leap second", "2016-12-31T23:59:60Z"},
      {"dot without digits", "2026-03-01T12:00:00.Z"},
      {"ten fraction digits", "2026-03-01T12:00:00.0000000001Z"},
      {"sign", "+2026-03-01T12:00:00Z"},
      {"trailing text", "2026-03-01T12:00:00Z "},
      {"leading blank", " 2026-03-01T12:00:00Z"},
      {"option", "--help"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    timespec t{};
    EXPECT_FALSE(ParseUtcArgument(r.Text, t));
  }
}

TEST(ClockRequest, MonotonicInstantsRead) {
  struct Row {
    const char* Name;
    const char* Text;
    bool Valid;
    time_t Seconds;
    long Nanos;
  };
  const Row rows[] = {
      {"usual", "8123.456789012", true, 8123, 456'789'012},
      {"zero", "0.000000000", true, 0, 0},
      {"twelve digits of seconds", "999999999999.999999999", true, 999'999'999'999, 999'999'999},
      {"thirteen digits of seconds", "1000000000000.000000000", false, 0, 0},
      {"milliseconds only", "8123.456", false, 0, 0},
      {"ten nanosecond digits", "8123.4567890123", false, 0, 0},
      {"no seconds", ".456789012", false, 0, 0},
      {"no dot", "8123", false, 0, 0},
      {"negative", "-1.000000000", false, 0, 0},
      {"blank", "8123.456789012 ", false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    timespec t{};
    ASSERT_EQ(ParseMonotonicArgument(r.Text, t), r.Valid);
    if (!r.Valid) continue;
    EXPECT_EQ(t.tv_sec, r.Seconds);
    EXPECT_EQ(t.tv_nsec, r.Nanos);
  }
}

// The helper's one computation: the time to set is the time asked for, moved
// on by what the monotonic clock counted since the instant it belongs to.
TEST(ClockRequest, TheElapsedTimeIsAddedWithinBounds) {
  struct Row {
    const char* Name;
    timespec Utc;
    timespec Instant;
    timespec Now;
    TRequestError Error;
    timespec Setting;
  };
  const time_t t = k2026_03_01;
  const Row rows[] = {
      {"no time elapsed",
       {t, 250'000'000},
       {100, 0},
       {100, 0},
       TRequestError::None,
       {t, 250'000'000}},
      {"a few milliseconds",
       {t, 250'000'000},
       {100, 900'000'000},
       {100, 903'500'000},
       TRequestError::None,
       {t, 253'500'000}},
      {"nanoseconds carried into the seconds",
       {t, 999'999'999},
       {100, 999'999'999},
       {101, 1},
       TRequestError::None,
       {t + 1, 1}},
      {"whole seconds and a carry",
       {t, 600'000'000},
       {100, 100'000'000},
       {103, 700'000'000},
       TRequestError::None,
       {t + 4, 200'000'000}},
      {"exactly the longest delay",
       {t, 0},
       {100, 0},
       {100 + kLongestDelaySeconds, 0},
       TRequestError::None,
       {t + kLongestDelaySeconds, 0}},
      {"one nanosecond too old",
       {t, 0},
       {100, 0},
       {100 + kLongestDelaySeconds, 1},
       TRequestError::InstantTooOld,
       {}},
      {"an instant from another boot",
       {t, 0},
       {90'000, 0},
       {100, 0},
       TRequestError::InstantInFuture,
       {}},
      {"one nanosecond in the future",
       {t, 0},
       {100, 1},
       {100, 0},
       TRequestError::InstantInFuture,
       {}},
      {"first second allowed",
       {kEarliestSetting, 0},
       {100, 0},
       {100, 0},
       TRequestError::None,
       {kEarliestSetting, 0}},
      {"just before 2000",
       {kEarliestSetting - 1, 999'999'999},
       {100, 0},
       {100, 0},
       TRequestError::UtcOutOfRange,
       {}},
      {"2100", {kLatestSetting, 0}, {100, 0}, {100, 0}, TRequestError::UtcOutOfRange, {}},
      {"the epoch", {0, 0}, {100, 0}, {100, 0}, TRequestError::UtcOutOfRange, {}},
      // 18 446 744 073 s is 2^64 ns less 709 551 616: taken in nanoseconds
      // before the bound, an instant that far ahead wraps to 0.7 s elapsed.
      {"an instant 18 446 744 073 s ahead",
       {t, 0},
       {100 + 18'446'744'073LL, 0},
       {100, 0},
       TRequestError::InstantInFuture,
       {}},
      {"an instant 18 446 744 073 s old",
       {t, 0},
       {100, 0},
       {100 + 18'446'744'073LL, 0},
       TRequestError::InstantTooOld,
       {}},
      {"the last second of 2099 moved into 2100",
       {kLatestSetting - 1, 0},
       {100, 0},
       {159, 0},
       TRequestError::UtcOutOfRange,
       {}},
      {"a correction landing exactly on 2100",
       {kLatestSetting - 1, 500'000'000},
       {100, 0},
       {100, 500'000'000},
       TRequestError::UtcOutOfRange,
       {}},
      {"the last nanosecond before 2100",
       {kLatestSetting - 60, 0},
       {100, 1},
       {160, 0},
       TRequestError::None,
       {kLatestSetting - 1, 999'999'999}},
      {"a time from before 2000 moved into it",
       {kEarliestSetting - 1, 500'000'000},
       {100, 0},
       {101, 0},
       TRequestError::None,
       {kEarliestSetting, 500'000'000}},
      {"now at the clock's lowest count",
       {t, 0},
       {100, 0},
       {std::numeric_limits<time_t>::min(), 0},
       TRequestError::InstantInFuture,
       {}},
      {"now at the clock's highest count",
       {t, 0},
       {100, 0},
       {std::numeric_limits<time_t>::max(), 999'999'999},
       TRequestError::InstantTooOld,
       {}},
      {"an instant at the lowest count, now at the highest",
       {t, 0},
       {std::numeric_limits<time_t>::min(), 0},
       {std::numeric_limits<time_t>::max(), 0},
       TRequestError::InstantTooOld,
       {}},
      {"a UTC time at the highest count",
       {std::numeric_limits<time_t>::max(), 999'999'999},
       {100, 0},
       {160, 0},
       TRequestError::UtcOutOfRange,
       {}},
      {"a UTC time at the lowest count",
       {std::numeric_limits<time_t>::min(), 0},
       {100, 0},
       {160, 0},
       TRequestError::UtcOutOfRange,
       {}},
      {"a second's worth of nanoseconds in the time",
       {t, 1'000'000'000},
       {100, 0},
       {100, 0},
       TRequestError::MalformedUtc,
       {}},
      {"negative nanoseconds in the instant",
       {t, 0},
       {100, -1},
       {100, 0},
       TRequestError::MalformedInstant,
       {}},
      {"a clock reading with nanoseconds out of range",
       {t, 0},
       {100, 0},
       {100, std::numeric_limits<long>::min()},
       TRequestError::ClockUnreadable,
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    timespec setting{-1, -1};
    const TRequestError error = CorrectedSetting(r.Utc, r.Instant, r.Now, setting);
    EXPECT_EQ(error, r.Error);
    if (error != r.Error) continue;
    if (r.Error != TRequestError::None) {
      EXPECT_EQ(setting.tv_sec, -1) << "a refused request leaves the setting alone";
      continue;
    }
    EXPECT_EQ(setting.tv_sec, r.Setting.tv_sec);
    EXPECT_EQ(setting.tv_nsec, r.Setting.tv_nsec);
  }
}

TEST(ClockRequest, UncertaintiesRead) {
  struct Row {
    const char* Name;
    const char* Text;
    bool Valid;
    long Micros;
  };
  const Row rows[] = {
      {"a millisecond and a half", "1500", true, 1'500},
      {"none", "0", true, 0},
      {"leading zeros", "000001500", true, 1'500},
      {"nine digits", "999999999", true, 999'999'999},
      {"ten digits", "1000000000", false, 0},
      {"ten digits, leading zero", "0999999999", false, 0},
      {"empty", "", false, 0},
      {"negative", "-1", false, 0},
      {"plus sign", "+1", false, 0},
      {"a fraction", "1.5", false, 0},
      {"seconds with a unit", "1s", false, 0},
      {"blank", " 1500", false, 0},
      {"hexadecimal", "0x10", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    long micros = -1;
    ASSERT_EQ(ParseUncertaintyArgument(r.Text, micros), r.Valid);
    if (r.Valid) {
      EXPECT_EQ(micros, r.Micros);
    }
  }
}

TEST(ClockRequest, TheWholeRequestTakesThreeArgumentsAndNothingElse) {
  struct Row {
    const char* Name;
    std::vector<const char*> Args;
    TRequestError Error;
  };
  const Row rows[] = {
      {"none", {}, TRequestError::ArgumentCount},
      {"time only", {"2026-03-01T12:00:00.250Z"}, TRequestError::ArgumentCount},
      {"time and instant, without the uncertainty",
       {"2026-03-01T12:00:00.250Z", "199.500000000"},
       TRequestError::ArgumentCount},
      {"one more",
       {"2026-03-01T12:00:00.250Z", "199.500000000", "1500", "x"},
       TRequestError::ArgumentCount},
      {"swapped",
       {"199.500000000", "2026-03-01T12:00:00.250Z", "1500"},
       TRequestError::MalformedUtc},
      {"bad instant", {"2026-03-01T12:00:00.250Z", "199", "1500"}, TRequestError::MalformedInstant},
      {"bad uncertainty",
       {"2026-03-01T12:00:00.250Z", "199.500000000", "1.5"},
       TRequestError::MalformedUncertainty},
      {"well formed", {"2026-03-01T12:00:00.250Z", "199.500000000", "1500"}, TRequestError::None},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TClockRequest request;
    request.UncertaintyMicros = -1;
    EXPECT_EQ(ParseClockRequest(static_cast<int>(r.Args.size()), r.Args.data(), request), r.Error);
    if (r.Error != TRequestError::None) {
      EXPECT_EQ(request.UncertaintyMicros, -1) << "a refused request leaves the result alone";
      continue;
    }
    EXPECT_EQ(request.Utc.tv_sec, k2026_03_01 + 43200);
    EXPECT_EQ(request.Utc.tv_nsec, 250'000'000);
    EXPECT_EQ(request.Instant.tv_sec, 199);
    EXPECT_EQ(request.Instant.tv_nsec, 500'000'000);
    EXPECT_EQ(request.UncertaintyMicros, 1'500);
  }
}

}  // namespace
}  // namespace talvik
