#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gps/GpsDatePairing.h"

namespace talvik {
namespace {

TTime Time(int h, int m, int s, int ms = 0) { return EncodeTime(h, m, s, ms); }

TEST(GpsTimeOfDayTest, AddsTheDelayAndWrapsPastMidnight) {
  EXPECT_EQ(DecodeDateTime(GpsTimeOfDay(Time(12, 35, 19))).Millisecond, 200);
  const TCalendarTime wrapped = DecodeDateTime(GpsTimeOfDay(Time(23, 59, 59, 900)));
  EXPECT_EQ(wrapped, (TCalendarTime{1899, 12, 30, 0, 0, 0, 100}));
}

// One step of the receiver's stream: an RMC (with its status and date) or a
// GGA at a time, a new opening, or time passing on the machine's monotonic
// clock with nothing received.
struct Step {
  enum Kind { Rmc, Gga, Opening, Wait } What;
  std::string Sentence;                 // RMC
  bool Status = true;                   // RMC
  TDate Date = 0;                       // RMC
  TTime Time = 0;                       // GGA
  std::chrono::milliseconds Waited{0};  // Wait; GGA: since its first byte came
};

Step RmcA(const std::string& time, TDate date) {
  return {Step::Rmc, "$GPRMC," + time + ",A,4807.038,N", true, date};
}
Step RmcV(const char* time, TDate date) {
  return {Step::Rmc, std::string("$GPRMC,") + time + ",V,,", false, date};
}
Step Gga(TTime t, std::chrono::milliseconds age = {}) { return {Step::Gga, {}, true, 0, t, age}; }
Step NewOpening() { return {Step::Opening, {}, true, 0, 0, {}}; }
Step Wait(std::chrono::milliseconds waited) { return {Step::Wait, {}, true, 0, 0, waited}; }

using namespace std::chrono_literals;

const TDate D = EncodeDate(2026, 12, 31);
const TDate D1 = EncodeDate(2027, 1, 1);
const TDate D2 = EncodeDate(2027, 1, 2);

// A receiver with a fix: RMC "A" and GGA every second from 12:00:00 on
// date D, for `seconds` seconds, the monotonic clock keeping pace.
std::vector<Step> EverySecondFromNoon(int seconds) {
  std::vector<Step> steps;
  for (int s = 0; s <= seconds; ++s) {
    if (s > 0) steps.push_back(Wait(1s));
    char hhmmss[8];
    std::snprintf(hhmmss, sizeof hhmmss, "12%02d%02d", s / 60, s % 60);
    steps.push_back(RmcA(hhmmss, D));
    steps.push_back(Gga(Time(12, s / 60, s % 60)));
  }
  return steps;
}

TEST(GpsDatePairingTest, PairsAGgaOnlyWithAnRmcAOfTheSameDayAndOpening) {
  struct Row {
    const char* Name;
    std::vector<Step> Steps;
    std::optional<TDateTime> Expected;  // what the last GGA pairs with
    bool EveryGgaPairs = false;         // and each GGA before it pairs too
  };
  const Row rows[] = {
      {"no RMC yet", {Gga(Time(12, 0, 1))}, std::nullopt},
      {"RMC A then a later GGA", {RmcA("120000", D), Gga(Time(12, 0, 1))}, D + Time(12, 0, 1, 200)},
      {"same second", {RmcA("120000.500", D), Gga(Time(12, 0, 0, 500))}, D + Time(12, 0, 0, 700)},
      {"GGA older than the RMC", {RmcA("120000", D), Gga(Time(11, 59, 59))}, std::nullopt},
      {"older GGA keeps the date for the next",
       {RmcA("120000", D), Gga(Time(11, 59, 59)), Gga(Time(12, 0, 0))},
       D + Time(12, 0, 0, 200)},
      {"200 ms carried into the next day",
       {RmcA("235959", D), Gga(Time(23, 59, 59, 900))},
       D1 + Time(0, 0, 0, 100)},
      {"midnight: new day's GGA before its RMC",
       {RmcA("235959", D), Gga(Time(0, 0, 0))},
       std::nullopt},
      {"midnight: the new day's RMC pairs the next GGA",
       {RmcA("235959", D), Gga(Time(0, 0, 0)), RmcA("000000", D1), Gga(Time(0, 0, 0))},
       D1 + Time(0, 0, 0, 200)},
      {"a day change drops the date for good",
       {RmcA("235959", D), Gga(Time(0, 0, 1)), Gga(Time(23, 59, 59, 500))},
       std::nullopt},
      {"RMC V drops the date",
       {RmcA("120000", D), RmcV("120001", D), Gga(Time(12, 0, 2))},
       std::nullopt},
      {"RMC A after V pairs again",
       {RmcV("120000", D), RmcA("120001", D), Gga(Time(12, 0, 1))},
       D + Time(12, 0, 1, 200)},
      {"RMC A with a time out of range drops the date",
       {RmcA("120000", D), RmcA("240000", D1), Gga(Time(12, 0, 2))},
       std::nullopt},
      // Its place in the day is unknown: read as midnight, it would pair the
      // next day's first GGA with its date.
      {"RMC A with an empty time drops the date",
       {RmcA("120000", D), RmcA("", D1), Gga(Time(12, 0, 2))},
       std::nullopt},
      {"RMC A with a short time drops the date",
       {RmcA("120000", D), RmcA("12000", D1), Gga(Time(12, 0, 2))},
       std::nullopt},
      {"an empty RMC time never pairs the next day's GGA",
       {RmcA("", D), Gga(Time(0, 0, 0, 500))},
       std::nullopt},
      {"a new opening drops the date",
       {RmcA("120000", D), NewOpening(), Gga(Time(12, 0, 1))},
       std::nullopt},
      {"the last RMC A counts",
       {RmcA("120000", D), RmcA("120001", D1), Gga(Time(12, 0, 1))},
       D1 + Time(12, 0, 1, 200)},
      // RMC sentences stop (or their date becomes unreadable) while GGA
      // sentences go on round the clock: a day later the GGA time passes the
      // RMC's again.
      {"a date older than a minute never pairs",
       {RmcA("010000", D), Wait(61s), Gga(Time(1, 0, 1))},
       std::nullopt},
      {"a day of GGA sentences alone",
       {RmcA("010000", D), Gga(Time(1, 0, 1)), Wait(24h), Gga(Time(1, 0, 1))},
       std::nullopt},
      {"a stale date stays dropped",
       {RmcA("010000", D), Wait(61s), Gga(Time(1, 0, 1)), Wait(-61s), Gga(Time(1, 0, 2))},
       std::nullopt},
      {"a date a minute old still pairs",
       {RmcA("010000", D), Wait(60s), Gga(Time(1, 1, 0))},
       D + Time(1, 1, 0, 200)},
      // Each RMC A renews the date's freshness, also when its date is the
      // one already kept: a receiver that keeps its fix keeps pairing.
      {"RMC A and GGA every second for three minutes", EverySecondFromNoon(180),
       D + Time(12, 3, 0, 200), true},
      // A position that waited (in the line's queue, for the user-interface
      // thread) is that much behind the true time.
      {"a GGA a second old still pairs",
       {RmcA("120000", D), Gga(Time(12, 0, 1), 1000ms)},
       D + Time(12, 0, 1, 200)},
      {"a GGA older than a second never pairs",
       {RmcA("120000", D), Gga(Time(12, 0, 1), 1001ms)},
       std::nullopt},
      {"the fresh GGA after a late one pairs",
       {RmcA("120000", D), Gga(Time(12, 0, 1), 5000ms), Gga(Time(12, 0, 2), 10ms)},
       D + Time(12, 0, 2, 200)},
      {"a late GGA still tells the day change",
       {RmcA("235959", D), Gga(Time(0, 0, 1), 5000ms), Gga(Time(23, 59, 59, 500))},
       std::nullopt},
      {"a fresh RMC A after a stale date pairs with its own date",
       {RmcA("010000", D), Wait(61s), Gga(Time(1, 0, 1)), RmcA("010002", D2), Gga(Time(1, 0, 2))},
       D2 + Time(1, 0, 2, 200)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TGpsDatePairing pairing;
    std::optional<TDateTime> last;
    std::optional<TTime> firstUnpaired;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    for (const Step& s : r.Steps) {
      switch (s.What) {
        case Step::Rmc:
          pairing.Rmc(s.Sentence, s.Status, s.Date, now);
          break;
        case Step::Gga:
          last = pairing.Gga(s.Time, now, s.Waited);
          if (!last && !firstUnpaired) firstUnpaired = s.Time;
          break;
        case Step::Opening:
          pairing.Forget();
          break;
        case Step::Wait:
          now += s.Waited;
          break;
      }
    }
    if (r.EveryGgaPairs && firstUnpaired) {
      const TCalendarTime t = DecodeDateTime(*firstUnpaired);
      ADD_FAILURE() << "the GGA of " << t.Hour << ":" << t.Minute << ":" << t.Second
                    << " paired with nothing";
    }
    ASSERT_EQ(last.has_value(), r.Expected.has_value());
    if (last) {
      EXPECT_EQ(DecodeDateTime(*last), DecodeDateTime(*r.Expected));
    }
  }
}

// What a pending setting is told it waits for: a fresh date exactly when
// a position at or after the date's RMC would pair with it.
TEST(GpsDatePairingTest, AFreshDateIsOneTheNextPositionPairsWith) {
  struct Row {
    const char* Name;
    std::vector<Step> Steps;
    bool Fresh;
  };
  const Row rows[] = {
      {"no RMC yet", {}, false},
      {"RMC A", {RmcA("010000", D)}, true},
      {"RMC A a minute old", {RmcA("010000", D), Wait(60s)}, true},
      {"RMC A older than a minute", {RmcA("010000", D), Wait(61s)}, false},
      {"RMC V", {RmcA("010000", D), RmcV("010001", D)}, false},
      {"a new opening", {RmcA("010000", D), NewOpening()}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TGpsDatePairing pairing;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    for (const Step& s : r.Steps) {
      if (s.What == Step::Rmc) pairing.Rmc(s.Sentence, s.Status, s.Date, now);
      if (s.What == Step::Opening) pairing.Forget();
      if (s.What == Step::Wait) now += s.Waited;
    }
    EXPECT_EQ(pairing.HasFreshDate(now), r.Fresh);
    EXPECT_EQ(pairing.Gga(Time(1, 0, 2), now, {}).has_value(), r.Fresh);
  }
}

}  // namespace
}  // namespace talvik
