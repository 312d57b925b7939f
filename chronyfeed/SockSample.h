#pragma once

#include <sys/time.h>

#include <chrono>

namespace talvik {

// One measurement as chronyd's SOCK reference clock takes it, in this
// machine's native layout (40 bytes on x86-64): the system time of the
// measurement, and the true time minus the system time at that moment.
struct TSockSample {
  timeval tv;
  double offset;
  int pulse;  // 0: a time sample, not a pulse
  int leap;   // 0 normal, 1 a second inserted, 2 deleted
  int _pad;
  int magic;
};

inline constexpr int kSockSampleMagic = 0x534f434b;  // "SOCK"

// The sample of a cycle that began at system time `at` and stands for the
// true time `trueTime` (both on the system clock's scale, Unix epoch).
TSockSample MakeSockSample(std::chrono::system_clock::time_point at,
                           std::chrono::system_clock::time_point trueTime);

}  // namespace talvik
