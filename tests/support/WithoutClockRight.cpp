/*
 * Builds one line of shell text and runs nothing itself: the check and the caller's command are
 * joined first, then quoted whole as one argument of capsh's shell.
 */
#include "support/WithoutClockRight.h"

#include "support/SelfExec.h"

namespace talvik::test {

std::string WithoutClockRight(const std::string& command) {
  std::string guarded = "if ";
  guarded += kCapsh;
  guarded += " --has-b=cap_sys_time 2>/dev/null; then echo ";
  guarded += kClockRightStillHeld;
  guarded += "; exit ";
  guarded += std::to_string(kClockRightStillHeldStatus);
  guarded += "; fi; ";
  guarded += command;
  std::string shell = kCapsh;
  shell += " --drop=cap_sys_time -- -c ";
  shell += ShellQuote(guarded);
  return shell;
}

}  // namespace talvik::test
