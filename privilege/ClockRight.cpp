#include "privilege/ClockRight.h"

#include <sys/capability.h>

#include <cerrno>

namespace talvik {

namespace {

// Drops CAP_SYS_TIME's fellows from the bounding set, which limits what a
// later exec could gain. Dropping from it needs CAP_SETPCAP, so it comes
// first, while we may still hold that; without it the calls fail harmlessly.
void DropAllButClockRightFromBounds() {
  for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap) {
    if (cap != CAP_SYS_TIME && CAP_IS_SUPPORTED(cap)) cap_drop_bound(cap);
  }
}

bool SetProcessCaps(cap_t caps) {
  const bool done = caps != nullptr && cap_set_proc(caps) == 0;
  if (caps != nullptr) cap_free(caps);
  return done;
}

}  // namespace

bool DropCapabilities() {
  DropAllButClockRightFromBounds();
  cap_reset_ambient();
  return SetProcessCaps(cap_init());
}

bool ClockRightInBoundingSet() { return cap_get_bound(CAP_SYS_TIME) == 1; }

bool FileHasClockRight(const std::string& path) {
  cap_t caps = cap_get_file(path.c_str());
  if (caps == nullptr) return false;
  cap_flag_value_t permitted = CAP_CLEAR;
  cap_flag_value_t effective = CAP_CLEAR;
  cap_get_flag(caps, CAP_SYS_TIME, CAP_PERMITTED, &permitted);
  cap_get_flag(caps, CAP_SYS_TIME, CAP_EFFECTIVE, &effective);
  cap_free(caps);
  return permitted == CAP_SET && effective == CAP_SET;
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
