#pragma once

#include <string>

#include "clock/LinuxSystemClock.h"
#include "clock/SystemClock.h"

namespace talvik {

// The machine's clock, set through the clock helper (set-clock): the one
// program that holds the right to set it, given to root and to the members
// of the group talvik-time. This process holds no right at all: it reads the
// clock itself, and starts the helper with the time to set, the
// CLOCK_MONOTONIC instant that time belongs to and its uncertainty.
class HelperClock : public ISystemClock {
 public:
  // `helper`: the helper's absolute path.
  explicit HelperClock(std::string helper);

  TDateTime NowUtc() const override;
  // Runs the helper and waits for it. True only when the helper ended with
  // status 0; false when it could not start, refused, ended by a signal or
  // left no status to read. Never throws.
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override;
  // NoRight when the system said EPERM to the helper, or when this account
  // may not even run it.
  TClockRefusal LastRefusal() const override;

  // The helper's exit status after the last SetUtc (kHelperDone,
  // kHelperBadRequest, kHelperNoRight, kHelperRefused), -1 when it did not
  // start or did not end normally.
  int LastStatus() const { return lastStatus_; }
  // What the helper said on its standard output and error, or why it could
  // not start.
  const std::string& LastMessage() const { return lastMessage_; }

 private:
  std::string helper_;
  LinuxSystemClock reader_;
  int lastStatus_ = 0;
  int startError_ = 0;  // posix_spawn's error when the helper did not start
  std::string lastMessage_;
};

// Puts SIGCHLD back to its default disposition, which the program may have
// inherited as ignored from whatever started it: the kernel then reaps
// children unseen, and the helper's exit status, the one proof of a setting,
// is lost. The program calls it at start, before it starts any child.
void RestoreDefaultChildSignal();

// Whether this process may set the clock through `helper`.
enum class TClockRight {
  Granted,
  HelperMissing,       // no such file
  NotAllowed,          // neither root nor a member of the helper's group
  HelperWithoutRight,  // the helper lacks cap_sys_time+ep, or the system keeps it from this process
};
TClockRight ClockHelperRight(const std::string& helper);

// The helper the program runs: the installed one, fixed at build time,
// unless the program is the very file the build made (`builtProgram`), which
// runs the helper built beside it. `self` is the running program's path.
std::string ChooseClockHelper(const std::string& self, const std::string& builtProgram,
                              const std::string& builtHelper, const std::string& installedHelper);

}  // namespace talvik
