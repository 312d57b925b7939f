#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "clock/SystemClock.h"
#include "sntp/SettingUncertainty.h"

namespace talvik {
namespace {

using std::chrono::microseconds;

constexpr double kMicro = 1.0 / 86'400e6;  // one microsecond in days

TEST(SettingUncertainty, WhatEachTimeOfAnExchangeMayBeOff) {
  struct Row {
    const char* Name;
    TDateTime Delay;
    TDateTime Hold;
    microseconds Corrected;
    microseconds Transmit;
  };
  const Row rows[] = {
      {"an instant exchange: the millisecond cuts alone", 0, 0, microseconds(2'000),
       microseconds(2'000)},
      {"a 30 ms round trip", 30'000 * kMicro, 0, microseconds(17'000), microseconds(32'000)},
      {"a server that held the request 2 s", 30'000 * kMicro, 2'000'000 * kMicro,
       microseconds(2'017'000), microseconds(32'000)},
      // A server whose stamps claim more hold than the whole trip took:
      // taken as large as it is, either way.
      {"a round trip below zero", -30'000 * kMicro, 40'000 * kMicro, microseconds(57'000),
       microseconds(32'000)},
      {"a part of a microsecond rounds up", 0.5 * kMicro, 0, microseconds(2'001),
       microseconds(2'001)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // A microsecond's worth of floating-point room on each side.
    EXPECT_NEAR(CorrectedTimeUncertainty(r.Delay, r.Hold).count(), r.Corrected.count(), 1);
    EXPECT_NEAR(TransmitTimeUncertainty(r.Delay).count(), r.Transmit.count(), 1);
  }
}

TEST(SettingUncertainty, AnExchangeThatGivesNoDurationGivesNoBound) {
  for (const TDateTime bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CorrectedTimeUncertainty(bad, 0), kUncertaintyUnknown);
    EXPECT_EQ(CorrectedTimeUncertainty(0, bad), kUncertaintyUnknown);
    EXPECT_EQ(TransmitTimeUncertainty(bad), kUncertaintyUnknown);
  }
}

}  // namespace
}  // namespace talvik
