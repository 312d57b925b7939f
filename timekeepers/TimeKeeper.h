#pragma once

#include <optional>
#include <string>

namespace talvik {

// A service of the system that keeps the clock on time by itself (systemd's
// time service, chronyd, ntpd). It corrects the clock at its own pace, and
// with it any setting made by hand.
struct TTimeKeeper {
  // The service's own name, as its program is called: "chronyd".
  std::string Name;
  // Whether the clock is in step with its sources; unknown when the system
  // does not say.
  std::optional<bool> Synchronised;
};

// What systemd's time and date service (org.freedesktop.timedate1) says.
struct TSystemdTimeState {
  // A network time service is on: systemd-timesyncd, or another that the
  // system lists as one (Debian's chrony and ntpsec do).
  bool Ntp = false;
  // The kernel holds the clock as synchronised.
  bool NtpSynchronized = false;
};

// The keeper of this machine's clock: the daemon found by its run-time files
// (RunningTimeDaemon), named as itself; else systemd-timesyncd when systemd
// says a network time service is on. Whether it is synchronised comes from
// systemd when it answered. Nothing when neither shows one.
std::optional<TTimeKeeper> TimeKeeperOf(const std::optional<TTimeKeeper>& daemon,
                                        const std::optional<TSystemdTimeState>& systemd);

}  // namespace talvik
