#pragma once

#include "clock/SystemClock.h"

namespace talvik {

// Passes everything to the system clock and remembers whether its last write
// was refused, so that a failed SNTP setting can tell a refusing clock from
// a server that gave no usable answer.
class TWatchedClock : public ISystemClock {
 public:
  explicit TWatchedClock(ISystemClock& clock) : clock_(clock) {}

  TDateTime NowUtc() const override { return clock_.NowUtc(); }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override {
    refused_ = !clock_.SetUtc(utc, uncertainty);
    return !refused_;
  }

  void Forget() { refused_ = false; }
  bool LastWriteRefused() const { return refused_; }

 private:
  ISystemClock& clock_;
  bool refused_ = false;
};

}  // namespace talvik
