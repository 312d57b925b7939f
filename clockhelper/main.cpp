// set-clock: the one program of Talvik Time that may set the system clock.
//
//   set-clock UTC INSTANT UNCERTAINTY
//   set-clock 2026-03-01T12:00:00.250Z 8123.456789012 1500
//
// Installed root:talvik-time, mode 0750, with the file capability
// cap_sys_time+ep: root and the members of the group may run it, and it
// holds that one right, the window none. It takes nothing but its three
// arguments (no environment, no file, no standard input) and checks them;
// it adds the time elapsed since INSTANT on CLOCK_MONOTONIC and sets
// CLOCK_REALTIME; then it tells the kernel the clock is synchronised, to
// within UNCERTAINTY microseconds, so that the kernel copies the time into
// the hardware clock and the setting survives a reboot
// (clockhelper/ClockSetting.h says how). It never opens /dev/rtc.
//
// Exit status: 0 set, 64 request refused, 77 no right to set the clock,
// 71 the system refused the time (or gave no monotonic time). A refusal is
// said on standard error; so is a setting the kernel was not told of, which
// still exits with 0: the clock did move, and only its copy into the
// hardware clock waits for a later setting or a time service.
#include <cstdio>
#include <cstring>

#include "clockhelper/ClockRequest.h"
#include "clockhelper/ClockSetting.h"

namespace {

constexpr char kName[] = "set-clock";

void Report(const talvik::TSettingOutcome& outcome) {
  using namespace talvik;
  if (outcome.Request == TRequestError::ClockUnreadable) {
    std::fprintf(stderr, "%s : %s%s%s\n", kName, RequestErrorText(outcome.Request),
                 outcome.Error != 0 ? " : " : "",
                 outcome.Error != 0 ? std::strerror(outcome.Error) : "");
  } else if (outcome.Request != TRequestError::None) {
    std::fprintf(stderr,
                 "%s : demande refusee : %s\n"
                 "usage : %s AAAA-MM-JJThh:mm:ss.mmmZ SECONDES.NNNNNNNNN MICROSECONDES\n",
                 kName, RequestErrorText(outcome.Request), kName);
  } else if (outcome.Status == kHelperNoRight) {
    std::fprintf(stderr,
                 "%s : pas le droit de mettre l'horloge a l'heure (capacite CAP_SYS_TIME "
                 "absente)\n",
                 kName);
  } else if (outcome.Status == kHelperRefused) {
    std::fprintf(stderr, "%s : mise a l'heure refusee par le systeme : %s\n", kName,
                 std::strerror(outcome.Error));
  } else if (outcome.Sync == TKernelSync::TooUncertain) {
    std::fprintf(stderr,
                 "%s : horloge mise a l'heure ; trop incertaine pour etre dite synchronisee, "
                 "elle n'est pas recopiee dans l'horloge materielle\n",
                 kName);
  } else if (outcome.Sync == TKernelSync::ReadRefused || outcome.Sync == TKernelSync::MarkRefused) {
    std::fprintf(stderr,
                 "%s : horloge mise a l'heure, mais le noyau refuse de la dire synchronisee "
                 "(%s) : elle n'est pas recopiee dans l'horloge materielle\n",
                 kName, std::strerror(outcome.Error));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  talvik::TSystemCalls system;
  const talvik::TSettingOutcome outcome = talvik::RunClockHelper(system, argc - 1, argv + 1);
  Report(outcome);
  return outcome.Status;
}
