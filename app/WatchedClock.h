#pragma once

#include "clock/SerialisedClock.h"
#include "clock/SystemClock.h"

namespace talvik {

// Passes everything to the system clock and remembers whether its last write
// was refused and why, so that a failed SNTP setting can tell a refusing
// clock from a server that gave no usable answer, and say why the clock
// refused.
class TWatchedClock : public ISystemClock {
 public:
  explicit TWatchedClock(TSerialisedClock& clock) : clock_(clock) {}

  TDateTime NowUtc() const override { return clock_.NowUtc(); }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override {
    refused_ = !clock_.SetUtc(utc, uncertainty, refusal_);
    return !refused_;
  }
  TClockRefusal LastRefusal() const override { return refusal_; }

  void Forget() { refused_ = false; }
  bool LastWriteRefused() const { return refused_; }

 private:
  TSerialisedClock& clock_;
  bool refused_ = false;
  TClockRefusal refusal_ = TClockRefusal::Other;
};

}  // namespace talvik
