#pragma once

#include <cerrno>

#include "clock/SystemClock.h"

namespace talvik {

// The machine's real clock (CLOCK_REALTIME). Setting it needs CAP_SYS_TIME,
// which is raised into the effective set only around the calls; a setting
// is made as the clock helper makes it, marked synchronised when it is sure
// enough (clockhelper/ClockSetting.h).
class LinuxSystemClock : public ISystemClock {
 public:
  TDateTime NowUtc() const override;
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override;
  TClockRefusal LastRefusal() const override {
    return lastError_ == EPERM ? TClockRefusal::NoRight : TClockRefusal::Other;
  }

  // errno of the last refused SetUtc (EPERM when the right is missing,
  // EINVAL for a value out of range), 0 after a success.
  int LastError() const { return lastError_; }

 private:
  int lastError_ = 0;
};

}  // namespace talvik
