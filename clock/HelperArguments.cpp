/*
 * Turns a UTC time, a monotonic instant and an uncertainty into argument text, with no state kept
 * between calls.
 */
#include "clock/HelperArguments.h"

#include <cstdio>

#include "clockhelper/ClockRequest.h"
#include "common/DateTime.h"

namespace talvik {

std::string UtcArgument(const TCalendarTime& utc) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.Year, utc.Month,
                utc.Day, utc.Hour, utc.Minute, utc.Second, utc.Millisecond);
  return text;
}

std::string MonotonicArgument(const timespec& instant) {
  char text[48];
  // Nine padded digits keep the fraction's place value: 5 s and 40 ns give "5.000000040", not
  // "5.40".
  std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(instant.tv_sec),
                instant.tv_nsec);
  return text;
}

long RequestUncertainty(std::chrono::microseconds uncertainty) {
  const auto micros = uncertainty.count();
  // A negative count also becomes the largest uncertainty, never a falsely precise one.
  return micros < 0 || micros > kLargestUncertaintyMicros ? kLargestUncertaintyMicros
                                                          : static_cast<long>(micros);
}

std::string UncertaintyArgument(std::chrono::microseconds uncertainty) {
  return std::to_string(RequestUncertainty(uncertainty));
}

}  // namespace talvik
