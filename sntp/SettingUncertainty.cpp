#include "sntp/SettingUncertainty.h"

#include <cmath>

#include "clock/SystemClock.h"

namespace talvik {
namespace {

constexpr double kMicrosPerDay = 86'400e6;
// The millisecond the stamps are cut to and the half the calendar time is
// rounded by, with room for the cut of each of the three stamps a corrected
// time is made of.
constexpr std::chrono::microseconds kMillisecondCuts{2'000};

// `days` in whole microseconds, rounded up, plus the cuts; unknown when it
// cannot be told.
std::chrono::microseconds Micros(double days) {
  const double micros = std::ceil(std::fabs(days) * kMicrosPerDay);
  // Far beyond any time the kernel would call synchronised, and below what
  // a count of microseconds can hold.
  if (!std::isfinite(micros) || micros > 1e15) return kUncertaintyUnknown;
  return std::chrono::microseconds(static_cast<long long>(micros)) + kMillisecondCuts;
}

}  // namespace

std::chrono::microseconds CorrectedTimeUncertainty(TDateTime roundTripDelay, TDateTime serverHold) {
  return Micros(std::fabs(roundTripDelay) / 2 + std::fabs(serverHold));
}

std::chrono::microseconds TransmitTimeUncertainty(TDateTime roundTripDelay) {
  return Micros(roundTripDelay);
}

}  // namespace talvik
