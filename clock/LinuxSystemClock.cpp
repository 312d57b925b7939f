/*
 * Reads and sets the real-time clock in this process: SetUtc turns calendar fields into a
 * timespec, raises the right, then sets the clock, stopping at the first refusal.
 */
#include "clock/LinuxSystemClock.h"

#include <time.h>

#include <cerrno>

#include "clock/HelperArguments.h"
#include "clockhelper/ClockSetting.h"
#include "privilege/ClockRight.h"

namespace talvik {
namespace {

// The calendar fields as seconds and nanoseconds since 1970-01-01 UTC.
bool ToTimespec(const TCalendarTime& c, timespec& out) {
  TDateTime checked = 0;
  // Called only to reject impossible fields; the seconds below come from whole numbers, so
  // 1970-01-02 00:00:01 gives exactly 86401.
  if (!TryEncodeDateTime(c, checked)) return false;
  const auto days = static_cast<long long>(EncodeDate(c.Year, c.Month, c.Day) - kUnixEpochDay);
  out.tv_sec = static_cast<time_t>(days * 86400LL + c.Hour * 3600LL + c.Minute * 60LL + c.Second);
  out.tv_nsec = c.Millisecond * 1'000'000L;
  return true;
}

}  // namespace

TDateTime LinuxSystemClock::NowUtc() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochDay + (static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9) / kSecondsPerDay;
}

bool LinuxSystemClock::SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) {
  timespec ts{};
  if (!ToTimespec(utc, ts)) {
    lastError_ = EINVAL;
    return false;
  }
  // Must stay in scope until the setting below is made.
  const TClockRightRaised right;
  if (right.Error() != 0) {
    lastError_ = right.Error();
    return false;
  }
  TSystemCalls system;
  const TSettingOutcome outcome =
      SetClockAndMarkSynchronised(system, ts, RequestUncertainty(uncertainty));
  // A refused marking leaves an errno beside kHelperDone; it is dropped, since the clock was set.
  lastError_ = outcome.Status == kHelperDone ? 0 : outcome.Error;
  return outcome.Status == kHelperDone;
}

}  // namespace talvik
