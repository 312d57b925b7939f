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
    const std::lock_guard turn(mutex_);
    return clock_.SetUtc(utc, uncertainty);
  }

 private:
  ISystemClock& clock_;
  std::mutex mutex_;
};

}  // namespace talvik
