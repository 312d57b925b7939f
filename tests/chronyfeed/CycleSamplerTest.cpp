#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "chronyfeed/CycleSampler.h"

namespace talvik {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-03-14 00:00:00 UTC on the system clock's scale, and its NMEA date.
constexpr long long kDayUnix = 1773446400;
constexpr char kDate[] = "140326";

std::string Hms(long long secondOfDay, const char* fraction = "") {
  char text[40];
  std::snprintf(text, sizeof text, "%02lld%02lld%02lld%s", secondOfDay / 3600,
                secondOfDay / 60 % 60, secondOfDay % 60, fraction);
  return text;
}

// The sentences of one reporting cycle, by kind.
enum class Kind { RmcA, RmcV, Gga, GgaNoFix, Gsa, Gsv, RmcFraction };

std::string Sentence(Kind kind, long long secondOfDay, const char* date = kDate) {
  const std::string t = Hms(secondOfDay);
  switch (kind) {
    case Kind::RmcA:
      return "$GPRMC," + t + ",A,4807.038,N,01131.000,E,022.4,084.4," + date + ",003.1,W";
    case Kind::RmcFraction:
      return "$GPRMC," + Hms(secondOfDay, ".50") + ",A,4807.038,N,01131.000,E,022.4,084.4," + date +
             ",003.1,W";
    case Kind::RmcV:
      return "$GPRMC," + t + ",V,,,,,,," + date + ",,";
    case Kind::Gga:
      return "$GPGGA," + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    case Kind::GgaNoFix:
      return "$GPGGA," + t + ",,,,,0,00,99.9,,,,,,";
    case Kind::Gsa:
      return "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";
    case Kind::Gsv:
      return "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45";
  }
  return {};
}

TNmeaSentence FrameKind(Kind kind) {
  switch (kind) {
    case Kind::RmcA:
    case Kind::RmcV:
    case Kind::RmcFraction:
      return TNmeaSentence::GPRMC;
    case Kind::Gga:
    case Kind::GgaNoFix:
      return TNmeaSentence::GPGGA;
    case Kind::Gsa:
      return TNmeaSentence::GPGSA;
    case Kind::Gsv:
      return TNmeaSentence::GPGSV;
  }
  return TNmeaSentence::None;
}

// A simulated receiver: each second from `first` on, its cycle's sentences
// leave back to back at `bauds`, the first `lag` after the true second. The
// system clock is `clockError` ahead of true time. Returns, per cycle, the
// sample it gave (if any).
struct Receiver {
  std::vector<Kind> Cycle;
  milliseconds Lag{100};
  std::uint32_t Bauds = 4800;
  milliseconds ClockError{0};
};

std::vector<std::optional<TSockSample>> Simulate(const Receiver& r, int cycles,
                                                 long long first = 43200,
                                                 const char* date = kDate) {
  TCycleSampler sampler(ByteTime(r.Bauds));
  std::vector<std::optional<TSockSample>> out;
  const steady_clock::time_point steadyBase{};
  for (int c = 0; c < cycles; ++c) {
    const long long secondOfDay = (first + c) % 86400;
    nanoseconds sinceSecond = r.Lag;
    std::optional<TSockSample> got;
    for (Kind k : r.Cycle) {
      TNmeaFrame frame;
      frame.Kind = FrameKind(k);
      frame.Data = Sentence(k, secondOfDay, date);
      const nanoseconds trueSinceDay = seconds(first + c) + sinceSecond;
      frame.ArrivedSteady = steadyBase + trueSinceDay;
      frame.ArrivedSystem = system_clock::time_point{
          duration_cast<system_clock::duration>(seconds(kDayUnix) + trueSinceDay + r.ClockError)};
      if (auto sample = sampler.Sentence(frame)) {
        EXPECT_FALSE(got) << "two samples in one cycle";
        got = sample;
      }
      sinceSecond += ByteTime(r.Bauds) * static_cast<long long>(frame.Data.size() + 5);
    }
    out.push_back(got);
  }
  return out;
}

double SampleTvSeconds(const TSockSample& s) {
  return static_cast<double>(s.tv.tv_sec) + static_cast<double>(s.tv.tv_usec) / 1e6;
}

struct SampleCase {
  const char* Name;
  Receiver What;
};

// Every cycle after the first (whose start the link may not have seen)
// gives one sample, taken when the cycle's first sentence began, for the
// second it names: the offset is minus the lag, plus the clock's error.
TEST(CycleSamplerTest, OneSamplePerCycleTakenAtItsFirstSentence) {
  const SampleCase cases[] = {
      {"GgaFirstAt4800", {{Kind::Gga, Kind::Gsa, Kind::Gsv, Kind::Gsv, Kind::RmcA}, 50ms, 4800}},
      {"RmcThenGgaAt9600", {{Kind::RmcA, Kind::Gga}, 100ms, 9600}},
      {"TrailingSeriesAfterGga",
       {{Kind::RmcA, Kind::Gga, Kind::Gsa, Kind::Gsv, Kind::Gsv}, 100ms, 9600}},
      {"SeriesBeforeRmc", {{Kind::Gsv, Kind::Gsv, Kind::Gsa, Kind::RmcA, Kind::Gga}, 80ms, 9600}},
      {"LateReceiver", {{Kind::RmcA, Kind::Gga, Kind::Gsa}, 500ms, 4800}},
      {"ClockAheadBy250ms", {{Kind::RmcA, Kind::Gga}, 100ms, 9600, 250ms}},
      {"ClockBehindBy2s", {{Kind::Gga, Kind::RmcA}, 100ms, 38400, -2000ms}},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto samples = Simulate(c.What, 5);
    EXPECT_FALSE(samples[0]);
    for (std::size_t i = 1; i < samples.size(); ++i) {
      ASSERT_TRUE(samples[i]) << "cycle " << i;
      const TSockSample& s = *samples[i];
      EXPECT_EQ(s.magic, kSockSampleMagic);
      EXPECT_EQ(s.pulse, 0);
      EXPECT_EQ(s.leap, 0);
      const double expected = -duration<double>(c.What.Lag + c.What.ClockError).count();
      EXPECT_NEAR(s.offset, expected, 2e-6) << "cycle " << i;
      const double second = static_cast<double>(kDayUnix + 43200 + static_cast<long long>(i));
      EXPECT_NEAR(SampleTvSeconds(s) + s.offset, second, 2e-6) << "cycle " << i;
    }
  }
}

// Cycles that give nothing at all.
TEST(CycleSamplerTest, NoSampleWithoutAValidFixAndAFreshDate) {
  const SampleCase cases[] = {
      {"VoidFix", {{Kind::RmcV, Kind::Gga}}},
      {"GgaWithoutFix", {{Kind::GgaNoFix, Kind::RmcA}}},
      {"NoRmcSoNoDate", {{Kind::Gga, Kind::Gsa}}},
      {"NotOnTheSecond", {{Kind::RmcFraction}}},
      // A line full to the last bit: no silence tells where a cycle begins.
      {"NoSilenceBetweenCycles",
       {{Kind::RmcA, Kind::Gga, Kind::Gsa, Kind::Gsv, Kind::Gsv, Kind::Gsv, Kind::Gsv, Kind::Gsv},
        0ms,
        4800}},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& s : Simulate(c.What, 6)) EXPECT_FALSE(s);
  }
}

// A date more than a minute old pairs with nothing: the RMC sentences
// stopped, the GGA ones go on.
TEST(CycleSamplerTest, StaleDateGivesNothing) {
  TCycleSampler sampler(ByteTime(9600));
  int samples = 0;
  for (int c = 0; c < 70; ++c) {
    const auto at = seconds(c) + 100ms;
    auto frame = [&](Kind k) {
      TNmeaFrame f;
      f.Kind = FrameKind(k);
      f.Data = Sentence(k, 43200 + c);
      f.ArrivedSteady = steady_clock::time_point{at};
      f.ArrivedSystem = system_clock::time_point{
          duration_cast<system_clock::duration>(seconds(kDayUnix + 43200) + at)};
      return f;
    };
    if (c < 3 && sampler.Sentence(frame(Kind::RmcA))) ++samples;
    if (auto s = sampler.Sentence(frame(Kind::Gga))) {
      ++samples;
      EXPECT_LE(c, 62) << "a sample from a date " << c << " s old";
    }
  }
  EXPECT_GE(samples, 55);
}

// Across midnight the sample stands for the new day's first second.
TEST(CycleSamplerTest, MidnightTakesTheNewDate) {
  TCycleSampler sampler(ByteTime(9600));
  auto frame = [](Kind k, long long secondOfDay, const char* date, seconds since) {
    TNmeaFrame f;
    f.Kind = FrameKind(k);
    f.Data = Sentence(k, secondOfDay, date);
    f.ArrivedSteady = steady_clock::time_point{since + 100ms};
    f.ArrivedSystem = system_clock::time_point{
        duration_cast<system_clock::duration>(seconds(kDayUnix - 2) + since + 100ms)};
    return f;
  };
  // 23:59:58 and 23:59:59 of 13 March, then 00:00:00 of the 14th: the GGA
  // comes first, before the RMC that gives the new date.
  const char* dates[] = {"130326", "130326", "140326"};
  std::optional<TSockSample> last;
  for (int c = 0; c < 3; ++c) {
    const long long sod = (86398 + c) % 86400;
    std::optional<TSockSample> g = sampler.Sentence(frame(Kind::Gga, sod, dates[c], seconds(c)));
    std::optional<TSockSample> r = sampler.Sentence(frame(Kind::RmcA, sod, dates[c], seconds(c)));
    if (c == 2) {
      EXPECT_FALSE(g) << "the GGA of the new day paired with yesterday's date";
      ASSERT_TRUE(r);
      last = r;
    }
  }
  EXPECT_NEAR(last->offset, -0.1, 2e-6);
  EXPECT_EQ(last->tv.tv_sec, kDayUnix);
}

TEST(SockSampleTest, NativeLayoutChronydReads) {
  EXPECT_EQ(sizeof(TSockSample), sizeof(timeval) + sizeof(double) + 4 * sizeof(int));
  const TSockSample s = MakeSockSample(
      system_clock::time_point{
          duration_cast<system_clock::duration>(seconds(1'700'000'000) + 123456789ns)},
      system_clock::time_point{seconds(1'700'000'000)});
  EXPECT_EQ(s.tv.tv_sec, 1'700'000'000);
  EXPECT_EQ(s.tv.tv_usec, 123456);
  EXPECT_DOUBLE_EQ(s.offset, -0.123456);
  EXPECT_EQ(s.magic, 0x534f434b);
}

}  // namespace
}  // namespace talvik
