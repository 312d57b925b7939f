#pragma once

#include <filesystem>
#include <optional>

#include "timekeepers/TimeKeeper.h"

namespace talvik {

// Where the system keeps its run-time files and shows its processes. Tests
// point these at a directory tree of their own.
struct TRunTimePaths {
  std::filesystem::path Run = "/run";
  std::filesystem::path Proc = "/proc";
};

// The time daemon running on this machine, chronyd or ntpd (ntpsec's
// included), from the process-ID file each writes at start: the file must
// name a live process of that daemon's own name, so that a file left behind
// by a daemon that died, whose number the system has since given to another
// program, counts for nothing. A chronyd started with -x leaves the clock
// alone and counts for nothing either. Only reads, and only short regular
// files: a FIFO, a device or a link in their place counts for nothing and
// is never waited on. Nothing when none runs.
std::optional<TTimeKeeper> RunningTimeDaemon(const TRunTimePaths& paths = {});

}  // namespace talvik
