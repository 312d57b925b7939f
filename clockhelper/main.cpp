// set-clock: the one program of Talvik Time that may set the system clock.
//
//   set-clock UTC INSTANT
//   set-clock 2026-03-01T12:00:00.250Z 8123.456789012
//
// Installed root:talvik-time, mode 0750, with the file capability
// cap_sys_time+ep: root and the members of the group may run it, and it
// holds that one right, the window none. It takes nothing but its two
// arguments (no environment, no file, no standard input), checks them, adds
// the time elapsed since INSTANT on CLOCK_MONOTONIC and sets CLOCK_REALTIME.
// Exit status: 0 set, 64 request refused, 77 no right to set the clock,
// 71 the system refused the time; a refusal is said on standard error.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clockhelper/ClockRequest.h"

int main(int argc, char* argv[]) {
  using namespace talvik;
  const char* const name = "set-clock";

  timespec now{-1, -1};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) now = {-1, -1};
  timespec setting{};
  const TRequestError error = ReadClockRequest(argc - 1, argv + 1, now, setting);
  if (error == TRequestError::ClockUnreadable) {
    std::fprintf(stderr, "%s : %s\n", name, RequestErrorText(error));
    return kHelperRefused;
  }
  if (error != TRequestError::None) {
    std::fprintf(stderr,
                 "%s : demande refusee : %s\n"
                 "usage : %s AAAA-MM-JJThh:mm:ss.mmmZ SECONDES.NNNNNNNNN\n",
                 name, RequestErrorText(error), name);
    return kHelperBadRequest;
  }
  if (clock_settime(CLOCK_REALTIME, &setting) != 0) {
    const int refusal = errno;
    if (refusal == EPERM) {
      std::fprintf(stderr,
                   "%s : pas le droit de mettre l'horloge a l'heure (capacite CAP_SYS_TIME "
                   "absente)\n",
                   name);
      return kHelperNoRight;
    }
    std::fprintf(stderr, "%s : mise a l'heure refusee par le systeme : %s\n", name,
                 std::strerror(refusal));
    return kHelperRefused;
  }
  return kHelperDone;
}
