#pragma once

#include <chrono>

#include "common/DateTime.h"

namespace talvik {

// A time to set whose error nobody can bound: the clock is set, but never
// called synchronised.
inline constexpr std::chrono::microseconds kUncertaintyUnknown = std::chrono::microseconds::max();

// Why the system refused a setting.
enum class TClockRefusal {
  NoRight,  // this account has no right to set the clock
  Other,    // a bad value, or a refusal the clock cannot explain
};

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

  // Why the last SetUtc was refused, once it returned false. A clock that
  // cannot tell says Other.
  virtual TClockRefusal LastRefusal() const { return TClockRefusal::Other; }
};

}  // namespace talvik
