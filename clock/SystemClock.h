#pragma once

#include <chrono>

#include "common/DateTime.h"

namespace talvik {

// A time to set whose error nobody can bound: the clock is set, but never
// called synchronised.
inline constexpr std::chrono::microseconds kUncertaintyUnknown = std::chrono::microseconds::max();

// The machine's clock. Tests put a fake in its place: no test ever sets the
// real one.
class ISystemClock {
 public:
  virtual ~ISystemClock() = default;

  // The current time, UTC.
  virtual TDateTime NowUtc() const = 0;

  // Sets the clock to a UTC calendar time with milliseconds, which may be
  // `uncertainty` off the true time either way (what its source and its road
  // allow; kUncertaintyUnknown when nobody can tell): the system keeps the
  // clock synchronised, and copies it into the hardware clock, on that
  // promise. Returns false when the system refuses (missing right, bad
  // value); never throws.
  virtual bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) = 0;
};

}  // namespace talvik
