#include "timekeepers/TimeKeeper.h"

namespace talvik {

std::optional<TTimeKeeper> TimeKeeperOf(const std::optional<TTimeKeeper>& daemon,
                                        const std::optional<TSystemdTimeState>& systemd) {
  std::optional<bool> synchronised;
  if (systemd) synchronised = systemd->NtpSynchronized;
  // systemd counts the daemons it lists among its network time services
  // too, and cannot say which runs: a daemon's own run-time file names it.
  if (daemon) return TTimeKeeper{daemon->Name, synchronised};
  if (systemd && systemd->Ntp) return TTimeKeeper{"systemd-timesyncd", synchronised};
  return std::nullopt;
}

}  // namespace talvik
