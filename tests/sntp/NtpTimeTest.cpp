/*
 * Checks the conversions between local times and NTP stamps, and the UTC offset they rest on,
 * against fake zones instead of the machine's own. The conversion tables pass each zone's
 * UtcBiasInDays on to the function under test, so a wrong offset shows up there as a wrong stamp
 * or local time. The two directions are not exact inverses: 500 ms goes out as fraction
 * 0x80000000, which comes back as 499 ms.
 */
#include <gtest/gtest.h>

#include "common/Errors.h"
#include "sntp/NtpTime.h"
#include "support/FakeTimeZone.h"

namespace talvik {
namespace {

using test::CentralEurope;
using test::FakeTimeZone;

// The state has to be set: a default TZoneInfo makes CurrentUtcOffset raise, as the last test
// expects.
TZoneInfo Utc() {
  TZoneInfo z;
  z.State = TZoneState::NoDaylightRules;
  return z;
}

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

TEST(NtpTime, LocalTimeToStamp) {
  struct Row {
    const char* name;
    TZoneInfo zone;
    TDateTime local;
    std::uint32_t seconds;
    std::uint32_t fraction;
  } rows[] = {
      {"half a second, UTC", Utc(), At(2017, 4, 14, 12, 0, 0, 500), 0xDC9B3840u, 0x80000000u},
      {"same instant, summer in Central Europe", CentralEurope(TZoneState::Daylight),
       At(2017, 4, 14, 14, 0, 0, 500), 0xDC9B3840u, 0x80000000u},
      {"last second of era 0 wraps to 0", Utc(), At(2036, 2, 7, 6, 28, 16, 0), 0u, 0u},
      {"one second later", Utc(), At(2036, 2, 7, 6, 28, 17, 0), 1u, 0u},
      {"era 1 counts one short", Utc(), At(2040, 1, 1, 0, 0, 0, 0), 123010303u, 0u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FakeTimeZone zone(r.zone);
    // The bias is UTC minus local: -120 minutes in Central European summer, so 14:00 local gives
    // the same stamp as 12:00 in the UTC row. At 06:28:16 on 2036-02-07 the count since 1900
    // reaches 2^32, which 32 bits hold as 0.
    const TNtpStamp s = DateTimeToNtpStamp(r.local, UtcBiasInDays(zone));
    EXPECT_EQ(s.Seconds, r.seconds);
    EXPECT_EQ(s.Fraction, r.fraction);
  }
}

TEST(NtpTime, StampToLocalTime) {
  struct Row {
    const char* name;
    TZoneInfo zone;
    TNtpStamp stamp;
    TCalendarTime local;
  } rows[] = {
      {"fraction truncated to 499 ms",
       Utc(),
       {0xDC9B3840u, 0x80000000u},
       {2017, 4, 14, 12, 0, 0, 499}},
      {"in summer time",
       CentralEurope(TZoneState::Daylight),
       {0xDC9B3840u, 0x80000000u},
       {2017, 4, 14, 14, 0, 0, 499}},
      {"epoch, UTC", Utc(), {0, 0}, {1900, 1, 1, 0, 0, 0, 0}},
      {"epoch, one hour east",
       CentralEurope(TZoneState::Standard),
       {0, 0},
       {1900, 1, 1, 1, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FakeTimeZone zone(r.zone);
    EXPECT_EQ(DecodeDateTime(NtpStampToDateTime(r.stamp, UtcBiasInDays(zone))), r.local);
  }
}

TEST(NtpTime, EpochIsDayTwoPlusOffset) {
  const FakeTimeZone zone(CentralEurope(TZoneState::Daylight));
  // Day 2 is 1900-01-01, as TDateTime counts from 1899-12-30. Bias -60 plus daylight bias -60 puts
  // local time 120 minutes ahead, hence 2/24.
  EXPECT_DOUBLE_EQ(NtpStampToDateTime({0, 0}, UtcBiasInDays(zone)), 2.0 + 2.0 / 24);
}

TEST(NtpTime, CurrentUtcOffsetFollowsStateInForce) {
  const auto zoneOf = [](std::int32_t bias, std::int32_t standard, std::int32_t daylight,
                         bool hasStandard, bool hasDaylight, TZoneState state) {
    TZoneInfo z;
    z.Bias = bias;
    z.StandardBias = standard;
    z.DaylightBias = daylight;
    z.HasStandardStart = hasStandard;
    z.HasDaylightStart = hasDaylight;
    z.State = state;
    return z;
  };
  struct Row {
    const char* name;
    TZoneInfo zone;
    int offsetMinutes;
  } rows[] = {
      {"no daylight rules", zoneOf(-330, 0, 0, false, false, TZoneState::NoDaylightRules), 330},
      {"standard", zoneOf(-60, 0, -60, true, true, TZoneState::Standard), 60},
      {"daylight", zoneOf(-60, 0, -60, true, true, TZoneState::Daylight), 120},
      {"standard extra, start defined", zoneOf(300, 15, -60, true, true, TZoneState::Standard),
       -315},
      {"standard extra, no start", zoneOf(300, 15, -60, false, true, TZoneState::Standard), -300},
      {"daylight extra, no start", zoneOf(300, 0, -60, true, false, TZoneState::Daylight), -300},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FakeTimeZone zone(r.zone);
    // The extra bias counts only when the start of its period is defined: 300 + 15 gives -315 with
    // a standard start, but -300 without one.
    EXPECT_NEAR(CurrentUtcOffset(zone) * kMinutesPerDay, r.offsetMinutes, 1e-9);
    EXPECT_DOUBLE_EQ(UtcBiasInDays(zone), -CurrentUtcOffset(zone));
  }
}

TEST(NtpTime, CurrentUtcOffsetRaisesWhenZoneCannotTell) {
  const FakeTimeZone zone(TZoneInfo{});
  try {
    CurrentUtcOffset(zone);
    FAIL() << "no error raised";
  } catch (const EPlatformError& e) {
    // The message is compared whole, so any rewording of it has to be made here too.
    EXPECT_STREQ(e.what(),
                 "Echec lors de la tentative de récupération des informations de fuseau horaire.");
  }
}

}  // namespace
}  // namespace talvik
