#include "clock/SerialisedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace talvik {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

// A clock that keeps state for each setting, as the helper clock does (its
// status and message), in plain fields: two settings at once would race on
// them (ThreadSanitizer reports it) and are counted.
class PerCallStateClock : public ISystemClock {
 public:
  TDateTime NowUtc() const override { return 46'000.5; }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds) override {
    if (inside_.fetch_add(1) != 0) overlaps_.fetch_add(1);
    last_ = utc;
    ++settings_;
    std::this_thread::yield();
    const bool same = last_ == utc;
    inside_.fetch_sub(1);
    return same;
  }
  int Overlaps() const { return overlaps_.load(); }
  int Settings() const { return settings_; }

 private:
  std::atomic<int> inside_{0};
  std::atomic<int> overlaps_{0};
  TCalendarTime last_{};
  int settings_ = 0;
};

TEST(SerialisedClockTest, SettingsFromTwoThreadsTakeTurns) {
  PerCallStateClock clock;
  TSerialisedClock serialised(clock);
  constexpr int kEach = 2000;
  std::atomic<int> refused{0};
  const auto setMany = [&](int hour) {
    for (int i = 0; i < kEach; ++i) {
      if (!serialised.SetUtc({2026, 12, 15, hour, 0, i % 60, 0}, kUncertaintyUnknown)) refused.fetch_add(1);
    }
  };
  std::thread other(setMany, 10);
  setMany(11);
  other.join();
  EXPECT_EQ(clock.Overlaps(), 0);
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(clock.Settings(), 2 * kEach);
}

// A clock whose setting waits until the test lets it end.
class SlowSettingClock : public ISystemClock {
 public:
  TDateTime NowUtc() const override { return 46'000.5; }
  bool SetUtc(const TCalendarTime&, std::chrono::microseconds) override {
    std::unique_lock lock(mutex_);
    setting_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, kPatience, [&] { return release_; });
  }
  bool WaitSetting() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return setting_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool setting_ = false;
  bool release_ = false;
};

// The helper takes its time; the window reads the clock meanwhile.
TEST(SerialisedClockTest, ReadingWaitsForNoSetting) {
  SlowSettingClock clock;
  TSerialisedClock serialised(clock);
  std::thread setter([&] { serialised.SetUtc({2026, 12, 15, 10, 0, 0, 0}, kUncertaintyUnknown); });
  ASSERT_TRUE(clock.WaitSetting());
  EXPECT_EQ(serialised.NowUtc(), 46'000.5);
  clock.Release();
  setter.join();
}

}  // namespace
}  // namespace talvik
