#pragma once

#include "common/DateTime.h"

namespace talvik {

// The machine's clock. Tests put a fake in its place: no test ever sets the
// real one.
class ISystemClock {
 public:
  virtual ~ISystemClock() = default;

  // The current time, UTC.
  virtual TDateTime NowUtc() const = 0;

  // Sets the clock to a UTC calendar time with milliseconds. Returns false
  // when the system refuses (missing right, bad value); never throws.
  virtual bool SetUtc(const TCalendarTime& utc) = 0;
};

}  // namespace talvik
