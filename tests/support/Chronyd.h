#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace talvik::test {

// Debian's chronyd, as `sourceDir`/scripts/chronyd-path.sh finds it: the
// system's, or the program that scripts/deps.sh unpacked beside the project
// without installing a service. Nothing when there is none.
std::optional<std::string> FindChronyd(const std::string& sourceDir);

// Starts `chronyd` in the foreground with -x (it never touches this
// machine's clock), as root, on the configuration `conf`, its output in
// `log`; its own PID, -1 when it could not be started.
pid_t StartChronyd(const std::string& chronyd, const std::string& conf, const std::string& log);

// Stops the chronyd `pid` (SIGTERM, then SIGKILL after 2 s) and reaps it.
void StopChronyd(pid_t pid);

}  // namespace talvik::test
