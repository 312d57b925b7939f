#include "privilege/ClockRight.h"

#include <sys/capability.h>

#include <cerrno>

namespace talvik {

namespace {

bool HasFlag(cap_t caps, cap_flag_t set) {
  cap_flag_value_t value = CAP_CLEAR;
  return cap_get_flag(caps, CAP_SYS_TIME, set, &value) == 0 && value == CAP_SET;
}

}  // namespace

bool KeepOnlyClockRight() {
  cap_t current = cap_get_proc();
  if (current == nullptr) return false;
  const bool permitted = HasFlag(current, CAP_PERMITTED);
  cap_free(current);
  // The bounding set limits what a later exec could gain. Dropping from it
  // needs CAP_SETPCAP, so it comes first, while we may still hold that;
  // without it the calls fail harmlessly.
  for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap) {
    if (cap != CAP_SYS_TIME && CAP_IS_SUPPORTED(cap)) cap_drop_bound(cap);
  }
  cap_reset_ambient();
  // The new state: nothing but CAP_SYS_TIME, permitted only.
  cap_t only = cap_init();
  if (only == nullptr) return false;
  if (permitted) {
    const cap_value_t clockRight = CAP_SYS_TIME;
    cap_set_flag(only, CAP_PERMITTED, 1, &clockRight, CAP_SET);
  }
  const bool done = cap_set_proc(only) == 0;
  cap_free(only);
  return done;
}

bool CanSetClock() {
  cap_t current = cap_get_proc();
  if (current == nullptr) return false;
  const bool can = HasFlag(current, CAP_EFFECTIVE) || HasFlag(current, CAP_PERMITTED);
  cap_free(current);
  return can;
}

TClockRightRaised::TClockRightRaised() {
  errno = 0;
  cap_t previous = cap_get_proc();
  previous_ = previous;
  if (previous == nullptr) {
    error_ = errno;
    return;
  }
  cap_t raised = cap_dup(previous);
  const cap_value_t wanted[] = {CAP_SYS_TIME};
  if (raised == nullptr || cap_set_flag(raised, CAP_EFFECTIVE, 1, wanted, CAP_SET) != 0 ||
      cap_set_proc(raised) != 0) {
    error_ = errno != 0 ? errno : EPERM;
  }
  if (raised != nullptr) cap_free(raised);
}

TClockRightRaised::~TClockRightRaised() {
  if (previous_ == nullptr) return;
  cap_t previous = static_cast<cap_t>(previous_);
  cap_set_proc(previous);
  cap_free(previous);
}

}  // namespace talvik
