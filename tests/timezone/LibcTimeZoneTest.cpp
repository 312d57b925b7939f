/*
 * Checks LibcTimeZone under TZ rules that each test sets for a scope: first the zone description,
 * then conversions in both directions. The rows on the state in force are built around today's
 * date, because Current answers for the present moment. The conversions use fixed dates of 2024.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "support/ScopedEnvironment.h"
#include "timezone/LibcTimeZone.h"

namespace talvik {
namespace {

// Puts TZ to a POSIX rule for the scope and restores the previous value.
class ScopedTz {
 public:
  // The C library keeps the rules it last read from TZ, so tzset goes along as a callback to make
  // it read them again.
  explicit ScopedTz(const std::string& tz) : env_("TZ", tz, [] { tzset(); }) {}

 private:
  test::ScopedEnv env_;
};

// POSIX counts offsets westward, so CET-1 is one hour east of UTC. Summer time runs from the last
// Sunday of March at 2:00 to the last Sunday of October at 3:00: 31 March and 27 October in 2024.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// A zone three hours west with daylight time (one hour more) from Julian
// day `from` to day `to` (1 to 365; a window may run over the new year).
std::string WestZoneWithDaylight(int from, int to) {
  return "AAA3BBB,J" + std::to_string(from) + "/0,J" + std::to_string(to) + "/0";
}

// Today's Julian day (1 to 365, February 29 not counted) moved by `days`.
int JulianDayFromToday(int days) {
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  const int today = utc.tm_yday + 1 > 365 ? 365 : utc.tm_yday + 1;
  // Adding 365 before the second remainder brings a negative one into range: day 5 moved by -10
  // gives -6, then 359, then day 360.
  return ((today - 1 + days) % 365 + 365) % 365 + 1;
}

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// Biases are the minutes to add to local time to get UTC, so east is negative: 5:30 east gives
// -330.
TEST(LibcTimeZone, ZonesWithoutDaylightRules) {
  struct Row {
    const char* tz;
    std::int32_t bias;
  } rows[] = {{"UTC0", 0}, {"<+0530>-5:30", -330}, {"<-03>3", 180}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tz);
    const ScopedTz tz(r.tz);
    const TZoneInfo info = LibcTimeZone().Current();
    EXPECT_EQ(info.State, TZoneState::NoDaylightRules);
    EXPECT_EQ(info.Bias, r.bias);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, 0);
    EXPECT_FALSE(info.HasStandardStart);
    EXPECT_FALSE(info.HasDaylightStart);
  }
}

TEST(LibcTimeZone, StateInForceNow) {
  struct Row {
    const char* name;
    std::string tz;
    TZoneState state;
  } rows[] = {
      {"daylight window around today",
       WestZoneWithDaylight(JulianDayFromToday(-10), JulianDayFromToday(10)), TZoneState::Daylight},
      {"daylight window months away",
       WestZoneWithDaylight(JulianDayFromToday(100), JulianDayFromToday(120)),
       TZoneState::Standard},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ScopedTz tz(r.tz);
    const TZoneInfo info = LibcTimeZone().Current();
    EXPECT_EQ(info.State, r.state);
    EXPECT_EQ(info.Bias, 180);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, -60);
    EXPECT_TRUE(info.HasStandardStart);
    EXPECT_TRUE(info.HasDaylightStart);
  }
}

TEST(LibcTimeZone, UtcToLocalUsesThatDatesRules) {
  struct Row {
    const char* name;
    const char* tz;
    TDateTime utc;
    TCalendarTime local;
  } rows[] = {
      {"winter", kCentralEurope, At(2024, 1, 15, 11, 0, 0, 250), {2024, 1, 15, 12, 0, 0, 250}},
      {"summer", kCentralEurope, At(2024, 7, 1, 10, 0, 0, 0), {2024, 7, 1, 12, 0, 0, 0}},
      {"half hour zone", "<+0530>-5:30", At(2024, 1, 15, 20, 0, 0, 0), {2024, 1, 16, 1, 30, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ScopedTz tz(r.tz);
    EXPECT_EQ(DecodeDateTime(LibcTimeZone().UtcToLocal(r.utc)), r.local);
  }
}

// On 31 March the clocks skip 2:30, and the winter hour taken off gives 1:30 UTC. On 27 October
// 2:30 comes twice, and the two summer hours give 0:30 UTC, the first passing.
TEST(LibcTimeZone, LocalToUtcUsesThatDatesRules) {
  struct Row {
    const char* name;
    TDateTime local;
    TCalendarTime utc;
  } rows[] = {
      {"winter", At(2024, 1, 15, 12, 0, 0, 250), {2024, 1, 15, 11, 0, 0, 250}},
      {"summer", At(2024, 7, 1, 12, 0, 0, 0), {2024, 7, 1, 10, 0, 0, 0}},
      {"spring gap takes the winter offset",
       At(2024, 3, 31, 2, 30, 0, 0),
       {2024, 3, 31, 1, 30, 0, 0}},
      {"autumn overlap takes the summer offset",
       At(2024, 10, 27, 2, 30, 0, 0),
       {2024, 10, 27, 0, 30, 0, 0}},
  };
  const ScopedTz tz(kCentralEurope);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DecodeDateTime(LibcTimeZone().LocalToUtc(r.local)), r.utc);
  }
}

}  // namespace
}  // namespace talvik
