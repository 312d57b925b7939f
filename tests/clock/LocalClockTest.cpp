/*
 * Checks how a local date and time becomes the UTC time written to the clock, using a fake zone
 * and a fake clock that records each write. One function applies the offset in force now, whatever
 * the date given, and can also take GPS time; the other asks the zone for the offset on the date
 * itself. Both must hand on the uncertainty and report a clock that refuses as a failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "clock/LocalClock.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"

namespace talvik {
namespace {

using std::chrono::microseconds;
using test::CentralEurope;
using test::FakeClock;
using test::FakeTimeZone;

// Whatever the conversion, the uncertainty reaches the clock as it is.
constexpr microseconds kSomeUncertainty{1'500};

TEST(SetClockWithOffsetInForceNow, SetsClockInUtc) {
  struct Row {
    const char* name;
    TZoneInfo zone;
    TCalendarTime given;
    // When true, the given time is written as it stands, and even a zone that cannot tell its
    // offset does not fail the setting.
    bool gpsTime;
    TCalendarTime written;
  } rows[] = {
      {"standard time, bias -60",
       CentralEurope(TZoneState::Standard),
       {2024, 1, 15, 12, 0, 0, 0},
       false,
       {2024, 1, 15, 11, 0, 0, 0}},
      {"daylight time, extra -60",
       CentralEurope(TZoneState::Daylight),
       {2024, 1, 15, 12, 0, 0, 0},
       false,
       {2024, 1, 15, 10, 0, 0, 0}},
      {"milliseconds kept",
       CentralEurope(TZoneState::Standard),
       {2024, 1, 15, 12, 0, 0, 250},
       false,
       {2024, 1, 15, 11, 0, 0, 250}},
      {"no daylight rules: the bias alone",
       [] {
         TZoneInfo z = CentralEurope(TZoneState::NoDaylightRules);
         // Bias is in minutes and is added to local time to get UTC: 23:30 plus 300 minutes is
         // 04:30 on the next day, so the date has to carry over too.
         z.Bias = 300;
         return z;
       }(),
       {2024, 1, 15, 23, 30, 0, 0},
       false,
       {2024, 1, 16, 4, 30, 0, 0}},
      // The Internet page reads the server's time with the same offset: a
      // time read and set comes out unchanged.
      {"an extra bias counts only where its part of the year has a start",
       [] {
         TZoneInfo z = CentralEurope(TZoneState::Daylight);
         // The state still says daylight, but without a start the extra -60 is dropped: 12:00
         // becomes 11:00, not 10:00 as in the daylight row above.
         z.HasDaylightStart = false;
         return z;
       }(),
       {2024, 1, 15, 12, 0, 0, 0},
       false,
       {2024, 1, 15, 11, 0, 0, 0}},
      {"GPS time set unchanged",
       CentralEurope(TZoneState::Daylight),
       {2024, 1, 15, 12, 0, 0, 0},
       true,
       {2024, 1, 15, 12, 0, 0, 0}},
      {"GPS time, zone cannot tell",
       TZoneInfo{},
       {2024, 1, 15, 12, 0, 0, 0},
       true,
       {2024, 1, 15, 12, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new clock for each row, so the single write expected below belongs to that row.
    FakeClock clock;
    const FakeTimeZone zone(r.zone);
    EXPECT_TRUE(SetClockWithOffsetInForceNow(clock, zone, EncodeDateTime(r.given), r.gpsTime,
                                             kSomeUncertainty));
    // Stops the test before the index below could reach into an empty list.
    ASSERT_EQ(clock.Writes().size(), 1u);
    EXPECT_EQ(clock.Writes()[0], r.written);
    EXPECT_EQ(clock.Uncertainties(), std::vector<microseconds>{kSomeUncertainty});
  }
}

TEST(SetClockWithOffsetInForceNow, ZoneThatCannotTellWritesNothing) {
  FakeClock clock;
  // The same empty zone succeeds in the GPS row above; here the time is local, so the offset is
  // needed and its absence must leave the clock untouched.
  const FakeTimeZone zone(TZoneInfo{});
  EXPECT_FALSE(SetClockWithOffsetInForceNow(clock, zone, EncodeDateTime({2024, 1, 15, 12, 0, 0, 0}),
                                            false, kSomeUncertainty));
  EXPECT_TRUE(clock.Writes().empty());
}

TEST(SetClockWithOffsetInForceNow, RefusalReportedAsFailure) {
  FakeClock clock;
  clock.SetRefuse(true);
  // This zone converts without trouble in the first test, so the failure can come only from the
  // clock.
  const FakeTimeZone zone(CentralEurope(TZoneState::Standard));
  EXPECT_FALSE(SetClockWithOffsetInForceNow(clock, zone, EncodeDateTime({2024, 1, 15, 12, 0, 0, 0}),
                                            false, kSomeUncertainty));
}

TEST(SetClockWithRulesOfItsDate, UsesTheZoneRulesOfThatDate) {
  FakeClock clock;
  FakeTimeZone zone(CentralEurope(TZoneState::Standard));
  // Summer dates (April to October) one hour more than winter ones.
  zone.OffsetMinutesAt = [](TDateTime utc) {
    const int month = DecodeDateTime(utc).Month;
    // Minutes ahead of UTC, the opposite sign to Bias. July gives 120, so 12:00 is written as
    // 10:00; the zone's current standard bias of -60 would have given 11:00.
    return month >= 4 && month <= 10 ? 120 : 60;
  };
  EXPECT_TRUE(SetClockWithRulesOfItsDate(clock, zone, EncodeDateTime({2024, 7, 1, 12, 0, 0, 125}),
                                         kSomeUncertainty));
  ASSERT_EQ(clock.Writes().size(), 1u);
  EXPECT_EQ(clock.Writes()[0], (TCalendarTime{2024, 7, 1, 10, 0, 0, 125}));
  EXPECT_EQ(clock.Uncertainties(), std::vector<microseconds>{kSomeUncertainty});

  clock.SetRefuse(true);
  EXPECT_FALSE(SetClockWithRulesOfItsDate(clock, zone, EncodeDateTime({2024, 1, 1, 12, 0, 0, 0}),
                                          kSomeUncertainty));
}

}  // namespace
}  // namespace talvik
