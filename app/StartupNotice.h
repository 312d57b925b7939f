#pragma once

#include <optional>
#include <string>

#include "timekeepers/TimeDaemons.h"
#include "timekeepers/TimeKeeper.h"

namespace talvik {

// The notice shown at start: what keeps this user from setting the clock
// and what to do about it, and a window started as root. A time service of
// the system that will undo the settings made here is told with the first
// setting it will undo (TimeKeeperNotice), not at start: a box at every
// start on a desktop whose clock is kept is one users learn to close
// unread.

// Whether this user may set the clock through the clock helper (set-clock),
// and if not, why: each reason calls for its own advice.
enum class TClockAccess {
  Granted,
  HelperMissing,      // no such file
  NotAllowed,         // neither root nor a member of the helper's group
  OpenToEveryone,     // any account may run the helper, which lacks the right
  WithoutCapability,  // the helper, kept to root and its group, lacks the right
  NoRightHere,        // the right is not in this process's bounding set (a container, a sandbox)
};

// What the notice is made from.
struct TStartupFacts {
  // The user's login name, as the administrator types it.
  std::string Login;
  // The window was started as root.
  bool Root = false;
  // The clock helper's path, and whether it is the installed one (the
  // package's) rather than one built beside the program.
  std::string Helper;
  bool HelperInstalled = true;
  TClockAccess Access = TClockAccess::Granted;
  // The service that keeps this machine's clock, if one does.
  std::optional<TTimeKeeper> Keeper;
};

// The notice in French; empty when there is nothing to say. The keeper, if
// any, is not in it.
std::string StartupNotice(const TStartupFacts& facts);

// That `keeper` keeps the clock and will correct or undo the settings made
// here, in French.
std::string TimeKeeperNotice(const TTimeKeeper& keeper);

// The facts of this process and machine: its user, its access to the clock
// through `helper` (`installed`: the package's helper), the time daemon
// running here (by its files under `runTime`) and what systemd's time
// service said (none: no answer).
TStartupFacts MachineStartupFacts(const std::string& helper, bool installed,
                                  const std::optional<TSystemdTimeState>& systemd,
                                  const TRunTimePaths& runTime = {});

// This process's access to the clock through `helper`.
TClockAccess ClockAccessOf(const std::string& helper);

// The login name of the user running this process (its real user), from
// the system's user database; the user's number where it has none.
std::string LoginName();

// Whether this process runs as root (its real or effective user).
bool RunsAsRoot();

}  // namespace talvik
