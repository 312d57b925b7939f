#include "support/FakeClock.h"

#include <time.h>

namespace talvik::test {

TDateTime RealNowUtc() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochDay + (static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9) / kSecondsPerDay;
}

FakeClock::FakeClock(double offsetSeconds) : offsetDays_(offsetSeconds / kSecondsPerDay) {}

TDateTime FakeClock::NowUtc() const {
  std::lock_guard lock(mutex_);
  return RealNowUtc() + offsetDays_;
}

bool FakeClock::SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) {
  std::lock_guard lock(mutex_);
  if (refuse_) return false;
  TDateTime t = 0;
  if (!TryEncodeDateTime(utc, t)) return false;
  writes_.push_back(utc);
  uncertainties_.push_back(uncertainty);
  offsetDays_ = t - RealNowUtc();
  return true;
}

void FakeClock::SetRefuse(bool refuse, TClockRefusal why) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
  why_ = why;
}

TClockRefusal FakeClock::LastRefusal() const {
  std::lock_guard lock(mutex_);
  return refuse_ ? why_ : TClockRefusal::Other;
}

std::vector<TCalendarTime> FakeClock::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::vector<std::chrono::microseconds> FakeClock::Uncertainties() const {
  std::lock_guard lock(mutex_);
  return uncertainties_;
}

double FakeClock::OffsetSeconds() const {
  std::lock_guard lock(mutex_);
  return offsetDays_ * kSecondsPerDay;
}

}  // namespace talvik::test
