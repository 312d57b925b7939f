/*
 * Checks that a UTC time, a monotonic instant and an uncertainty are written as text that the
 * helper's own parsers accept. Exact strings pin the format, and a round trip through the matching
 * parser shows that the value survives, or for an uncertainty is the one the request can carry.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "clock/HelperArguments.h"
#include "clock/SystemClock.h"
#include "clockhelper/ClockRequest.h"
#include "common/DateTime.h"

namespace talvik {
namespace {

constexpr time_t k2026_03_01 = 1'772'323'200;  // 2026-03-01T00:00:00Z

TEST(HelperArguments, WrittenAsTheHelperReadsThem) {
  EXPECT_EQ(UtcArgument({2026, 3, 1, 12, 0, 0, 250}), "2026-03-01T12:00:00.250Z");
  EXPECT_EQ(UtcArgument({2000, 1, 1, 0, 0, 0, 0}), "2000-01-01T00:00:00.000Z");
  EXPECT_EQ(MonotonicArgument({8123, 456'789'012}), "8123.456789012");
  // The fraction is padded to nine digits: 5 ns without its zeros would read as ".5", half a
  // second.
  EXPECT_EQ(MonotonicArgument({0, 5}), "0.000000005");

  // What is written is read back as the same instant.
  timespec utc{};
  ASSERT_TRUE(ParseUtcArgument(UtcArgument({2026, 3, 1, 12, 0, 0, 250}), utc));
  EXPECT_EQ(utc.tv_sec, k2026_03_01 + 12 * 3600);
  EXPECT_EQ(utc.tv_nsec, 250'000'000);
  timespec instant{};
  ASSERT_TRUE(ParseMonotonicArgument(MonotonicArgument({8123, 456'789'012}), instant));
  EXPECT_EQ(instant.tv_sec, 8123);
  EXPECT_EQ(instant.tv_nsec, 456'789'012);
}

// What the request cannot carry is written as its largest value, which the
// helper never calls synchronised.
TEST(HelperArguments, UncertaintyWrittenAsTheHelperReadsIt) {
  using std::chrono::microseconds;
  struct Row {
    const char* Name;
    microseconds Uncertainty;
    const char* Text;
  };
  const Row rows[] = {
      {"a millisecond and a half", microseconds(1'500), "1500"},
      {"none", microseconds(0), "0"},
      {"the largest the request carries", microseconds(999'999'999), "999999999"},
      {"beyond it", microseconds(1'000'000'000), "999999999"},
      {"unknown", kUncertaintyUnknown, "999999999"},
      {"below zero", microseconds(-1), "999999999"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(UncertaintyArgument(r.Uncertainty), r.Text);
    // No row's text spells -1, so a parser that reported success without storing a value would
    // fail the comparison below.
    long micros = -1;
    ASSERT_TRUE(ParseUncertaintyArgument(UncertaintyArgument(r.Uncertainty), micros));
    // Ties the text to RequestUncertainty, so both must limit a value alike.
    EXPECT_EQ(micros, RequestUncertainty(r.Uncertainty));
  }
}

}  // namespace
}  // namespace talvik
