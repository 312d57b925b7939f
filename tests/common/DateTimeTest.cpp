/*
 * Pins down the conversion between calendar fields and a day count kept in a floating-point
 * number, in which day 0 is 30 December 1899 and the fraction is the time of day. Known dates fix
 * the origin, and round trips then show that encoding and decoding undo each other to the
 * millisecond. The remaining tests cover rounding at midnight and fields that must raise
 * EConvertError.
 */
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Errors.h"

namespace talvik {
namespace {

TEST(DateTime, KnownDays) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);  // the NTP epoch
  EXPECT_EQ(EncodeDate(1970, 1, 1), kUnixEpochDay);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
}

TEST(DateTime, RoundTripsEveryMillisecondPattern) {
  struct Row {
    const char* name;
    TCalendarTime c;
  } rows[] = {
      {"epoch", {1899, 12, 30, 0, 0, 0, 0}},
      {"last ms of a day", {2017, 4, 14, 23, 59, 59, 999}},
      {"half second", {2017, 4, 14, 12, 0, 0, 500}},
      {"leap day", {2024, 2, 29, 6, 7, 8, 9}},
      {"era rollover", {2036, 2, 7, 6, 28, 16, 0}},
      {"far future", {9999, 12, 31, 23, 59, 59, 999}},
      {"before the epoch", {1899, 12, 29, 6, 0, 0, 0}},
  };
  // The row before the epoch exercises the sign rule: in -1.25 the whole part is day -1, 29
  // December, and .25 is 6 hours after its midnight, not before it.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TDateTime t = EncodeDateTime(row.c);
    EXPECT_EQ(DecodeDateTime(t), row.c);
  }
  // The fraction of a negative value counts forward from midnight.
  EXPECT_EQ(DecodeDateTime(-1.25), (TCalendarTime{1899, 12, 29, 6, 0, 0, 0}));
}

TEST(DateTime, EveryMillisecondOfADayDecodesExactly) {
  const TDate day = EncodeDate(2026, 12, 15);
  // 997 is prime and does not divide the day, so the steps drift through the milliseconds of a
  // second instead of landing on the same ones, with some 86 660 samples in place of 86.4 million.
  for (std::int64_t ms = 0; ms < kMsecsPerDay; ms += 997) {
    const TDateTime t = day + static_cast<double>(ms) / kMsecsPerDay;
    const TCalendarTime c = DecodeDateTime(t);
    const std::int64_t back =
        ((c.Hour * 60LL + c.Minute) * 60 + c.Second) * 1000 + c.Millisecond;
    ASSERT_EQ(back, ms);
    // Catches a time close to midnight that rounds into the neighbouring day.
    ASSERT_EQ(c.Day, 15);
  }
}

TEST(DateTime, RoundsToTheNearestMillisecondAcrossMidnight) {
  // 0.4 ms short of midnight is nearer to the next day than to 23:59:59.999, so the carry runs
  // through day, month and year.
  const TDateTime almost = EncodeDate(2026, 12, 31) + (kMsecsPerDay - 0.4) / kMsecsPerDay;
  EXPECT_EQ(DecodeDateTime(almost), (TCalendarTime{2027, 1, 1, 0, 0, 0, 0}));
}

TEST(DateTime, OutOfRangeFieldsRaise) {
  struct Row {
    const char* name;
    TCalendarTime c;
  } rows[] = {
      {"hour 24", {2020, 1, 1, 24, 0, 0, 0}},  {"minute 60", {2020, 1, 1, 0, 60, 0, 0}},
      {"second 60", {2020, 1, 1, 0, 0, 60, 0}}, {"ms 1000", {2020, 1, 1, 0, 0, 0, 1000}},
      {"day 0", {2020, 1, 0, 0, 0, 0, 0}},      {"Feb 30", {2020, 2, 30, 0, 0, 0, 0}},
      {"Feb 29 off year", {2021, 2, 29, 0, 0, 0, 0}}, {"month 13", {2020, 13, 1, 0, 0, 0, 0}},
      {"negative ms", {2020, 1, 1, 0, 0, 0, -1}},
  };
  // A field out of range is refused rather than carried over: 30 February does not become 1 March.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW(EncodeDateTime(row.c), EConvertError);
  }
}

}  // namespace
}  // namespace talvik
