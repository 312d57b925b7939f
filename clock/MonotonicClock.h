#pragma once

#include <chrono>

namespace talvik {

// The machine's monotonic clock: it never jumps, whatever is done to the
// calendar clock, so it measures how long ago something came. Tests put a
// fake in its place to let time pass at once.
class IMonotonicClock {
 public:
  virtual ~IMonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

class TSteadyClock final : public IMonotonicClock {
 public:
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace talvik
