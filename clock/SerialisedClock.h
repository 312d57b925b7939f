#pragma once

#include <mutex>

#include "clock/SystemClock.h"

namespace talvik {

// Passes everything to a clock, one setting at a time. Settings come from
// two threads (the Internet command sets the clock from the thread of its
// exchange, the GPS page from the user-interface thread), and a clock may
// keep state for each setting (the helper clock keeps the helper's status
// and message). Reading the clock waits for no setting.
class TSerialisedClock : public ISystemClock {
 public:
  explicit TSerialisedClock(ISystemClock& clock) : clock_(clock) {}

  TDateTime NowUtc() const override { return clock_.NowUtc(); }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override {
    TClockRefusal why = TClockRefusal::Other;
    return SetUtc(utc, uncertainty, why);
  }
  // A setting and, when refused, why: both in one turn, so that another
  // thread's setting cannot come between them.
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty, TClockRefusal& why) {
    const std::lock_guard turn(mutex_);
    const bool set = clock_.SetUtc(utc, uncertainty);
    if (!set) why = lastRefusal_ = clock_.LastRefusal();
    return set;
  }
  TClockRefusal LastRefusal() const override {
    const std::lock_guard turn(mutex_);
    return lastRefusal_;
  }

 private:
  ISystemClock& clock_;
  mutable std::mutex mutex_;
  TClockRefusal lastRefusal_ = TClockRefusal::Other;
};

}  // namespace talvik
