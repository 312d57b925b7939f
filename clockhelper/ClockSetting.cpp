#include "clockhelper/ClockSetting.h"

namespace talvik {

timex SynchronisedState(const timex& read, long uncertaintyMicros) {
  timex state{};
  state.modes = ADJ_STATUS | ADJ_MAXERROR | ADJ_ESTERROR;
  // The bits the kernel keeps to itself come back as they were read, and it
  // ignores them.
  state.status = read.status & ~STA_UNSYNC;
  // Without a small maximum error the kernel would mark the clock
  // unsynchronised again within a second, before the RTC is written.
  state.maxerror = uncertaintyMicros;
  state.esterror = uncertaintyMicros;
  return state;
}

}  // namespace talvik
