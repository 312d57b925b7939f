#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "clock/MonotonicClock.h"
#include "clock/SystemClock.h"

namespace talvik::test {

// A clock that runs with the real one, shifted by an offset that each write
// moves; it records every write and can be told to refuse.
class FakeClock : public ISystemClock {
 public:
  explicit FakeClock(double offsetSeconds = 0.0);

  TDateTime NowUtc() const override;
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override;

  // Refuses every setting from now on, or not; a refusal says `why`.
  void SetRefuse(bool refuse, TClockRefusal why = TClockRefusal::NoRight);
  TClockRefusal LastRefusal() const override;
  std::vector<TCalendarTime> Writes() const;
  // The uncertainty each accepted write came with, in the same order.
  std::vector<std::chrono::microseconds> Uncertainties() const;
  // Seconds the fake is ahead of the real clock.
  double OffsetSeconds() const;

 private:
  mutable std::mutex mutex_;
  double offsetDays_;
  bool refuse_ = false;
  TClockRefusal why_ = TClockRefusal::NoRight;
  std::vector<TCalendarTime> writes_;
  std::vector<std::chrono::microseconds> uncertainties_;
};

// The monotonic clock, moved ahead at once by Advance.
class FakeMonotonicClock : public IMonotonicClock {
 public:
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::now() + std::chrono::nanoseconds(advanced_.load());
  }
  void Advance(std::chrono::nanoseconds by) { advanced_ += by.count(); }

 private:
  std::atomic<std::chrono::nanoseconds::rep> advanced_{0};
};

// The real clock as a TDateTime, UTC.
TDateTime RealNowUtc();

}  // namespace talvik::test
