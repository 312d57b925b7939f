#include "nts/KernelClockSync.h"

#include <sys/timex.h>

namespace talvik {

bool KernelClockSynchronised() {
  // ntp_gettime only reads the kernel's state; TIME_ERROR is STA_UNSYNC (or
  // a clock marked in error), and so is a call that fails.
  ntptimeval now{};
  const int state = ::ntp_gettime(&now);
  return state >= 0 && state != TIME_ERROR;
}

}  // namespace talvik
