#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "privilege/ClockRight.h"
#include "support/Prerequisite.h"

namespace talvik {
namespace {

// Runs `check` in a child process, whose capabilities the test may change;
// true when it returned true.
bool InChild(const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(check() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ProcessCaps() {
  cap_t caps = cap_get_proc();
  char* text = cap_to_text(caps, nullptr);
  std::string out = text;
  cap_free(text);
  cap_free(caps);
  return out;
}

TEST(ClockRightTest, OnlyTheClockRightIsKeptAndOnlyPermitted) {
  if (!CanSetClock()) {
    TALVIK_PREREQUISITE_MISSING()
        << "runs as root, or with CAP_SYS_TIME permitted; this process has " << ProcessCaps();
  }
  EXPECT_TRUE(InChild([] {
    return KeepOnlyClockRight() && ProcessCaps() == "cap_sys_time=p" && CanSetClock() &&
           CAP_IS_SUPPORTED(CAP_SYS_TIME);
  }));
}

TEST(ClockRightTest, WithoutTheRightTheProcessKnowsIt) {
  EXPECT_TRUE(InChild([] {
    cap_t none = cap_init();
    const bool dropped = cap_set_proc(none) == 0;
    cap_free(none);
    return dropped && !CanSetClock() && KeepOnlyClockRight() && ProcessCaps() == "=";
  }));
}

}  // namespace
}  // namespace talvik
