#include "clock/LinuxSystemClock.h"

#include <sys/capability.h>
#include <time.h>

#include <cerrno>

namespace talvik {
namespace {

// Raises CAP_SYS_TIME into the effective set for this object's lifetime and
// puts back the previous capability state afterwards.
class SysTimeRight {
 public:
  SysTimeRight() {
    errno = 0;
    previous_ = cap_get_proc();
    if (previous_ == nullptr) {
      error_ = errno;
      return;
    }
    cap_t raised = cap_dup(previous_);
    const cap_value_t wanted[] = {CAP_SYS_TIME};
    if (raised == nullptr || cap_set_flag(raised, CAP_EFFECTIVE, 1, wanted, CAP_SET) != 0 ||
        cap_set_proc(raised) != 0) {
      error_ = errno != 0 ? errno : EPERM;
    }
    if (raised != nullptr) cap_free(raised);
  }

  ~SysTimeRight() {
    if (previous_ == nullptr) return;
    cap_set_proc(previous_);
    cap_free(previous_);
  }

  SysTimeRight(const SysTimeRight&) = delete;
  SysTimeRight& operator=(const SysTimeRight&) = delete;

  // 0 when the right is held, else the errno of the refusal.
  int Error() const { return error_; }

 private:
  cap_t previous_ = nullptr;
  int error_ = 0;
};

// The calendar fields as seconds and nanoseconds since 1970-01-01 UTC.
bool ToTimespec(const TCalendarTime& c, timespec& out) {
  TDateTime checked = 0;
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

bool LinuxSystemClock::SetUtc(const TCalendarTime& utc) {
  timespec ts{};
  if (!ToTimespec(utc, ts)) {
    lastError_ = EINVAL;
    return false;
  }
  const SysTimeRight right;
  if (right.Error() != 0) {
    lastError_ = right.Error();
    return false;
  }
  lastError_ = clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
  return lastError_ == 0;
}

}  // namespace talvik
