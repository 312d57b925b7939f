#include "timekeepers/TimeDaemons.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace talvik {

namespace {

namespace fs = std::filesystem;

struct TDaemon {
  // The process's name as the kernel shows it (/proc/<pid>/comm).
  std::string_view Name;
  // Its process-ID files under /run: where Debian's package puts it first,
  // then where other builds do.
  std::array<std::string_view, 2> PidFiles;
};

// chrony 4 writes /run/chrony/chronyd.pid, older builds /run/chronyd.pid;
// ntpd, the classic one and ntpsec's alike, /run/ntpd.pid.
constexpr TDaemon kDaemons[] = {
    {"chronyd", {"chrony/chronyd.pid", "chronyd.pid"}},
    {"ntpd", {"ntpd.pid", ""}},
};

// The most a process-ID file or a process's name holds, and more.
constexpr std::size_t kShortFileBytes = 64;

// The first line of a short regular file: anything else (a FIFO, which
// would block the open or the read for ever; a device or a link, which is
// no run-time file of a daemon's, /dev/zero's endless line among them) is
// refused, and no more than kShortFileBytes are read.
std::optional<std::string> FirstLine(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  char text[kShortFileBytes];
  ssize_t got = -1;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  const std::string_view read(text, static_cast<std::size_t>(got));
  return std::string(read.substr(0, read.find('\n')));
}

// A process-ID file holds the number alone, perhaps followed by blanks.
std::optional<long> PidIn(const fs::path& file) {
  const std::optional<std::string> line = FirstLine(file);
  if (!line) return std::nullopt;
  const std::string_view text = *line;
  const std::size_t end = text.find_last_not_of(" \t\r");
  if (end == std::string_view::npos) return std::nullopt;
  long pid = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + end + 1, pid);
  if (error != std::errc() || rest != text.data() + end + 1 || pid <= 0) return std::nullopt;
  return pid;
}

std::vector<std::string> Arguments(const fs::path& cmdline) {
  std::ifstream in(cmdline, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

// Whether chronyd runs with -x (it never touches the clock) or -Q (it only
// measures, then ends). Its options may be grouped ("-dx"); those that take
// a value (-f, -F, -l, -L, -P, -t, -u) take the rest of their word or the
// next word, which is then no option.
bool ChronydLeavesTheClock(const std::vector<std::string>& arguments) {
  constexpr std::string_view kWithValue = "fFlLPtu";
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (word.size() < 2 || word[0] != '-' || word == "--") continue;
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (word[k] == 'x' || word[k] == 'Q') return true;
      if (kWithValue.find(word[k]) != std::string_view::npos) {
        if (k + 1 == word.size()) ++i;  // the value is the next word
        break;
      }
    }
  }
  return false;
}

bool KeepsTheClock(const TDaemon& daemon, const fs::path& process) {
  const std::optional<std::string> name = FirstLine(process / "comm");
  if (!name || *name != daemon.Name) return false;
  return daemon.Name != "chronyd" || !ChronydLeavesTheClock(Arguments(process / "cmdline"));
}

}  // namespace

std::optional<TTimeKeeper> RunningTimeDaemon(const TRunTimePaths& paths) {
  for (const TDaemon& daemon : kDaemons) {
    for (const std::string_view file : daemon.PidFiles) {
      if (file.empty()) continue;
      const std::optional<long> pid = PidIn(paths.Run / file);
      if (pid && KeepsTheClock(daemon, paths.Proc / std::to_string(*pid)))
        return TTimeKeeper{std::string(daemon.Name), std::nullopt};
    }
  }
  return std::nullopt;
}

}  // namespace talvik
