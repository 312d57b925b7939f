#include "serial/DeviceHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace talvik {

namespace {

struct TDirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

// A process number from a directory name of the proc file system.
std::optional<int> PidOf(const char* name) {
  if (*name == '\0' || std::strlen(name) > 9) return std::nullopt;
  int pid = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    pid = pid * 10 + (*c - '0');
  }
  return pid;
}

// What a descriptor link names: the path the file was opened by, resolved.
std::string LinkTarget(int dirFd, const char* name) {
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(dirFd, name, target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
  return std::string(target, static_cast<std::size_t>(n));
}

bool HoldsPath(const std::string& fdDir, const std::string& device) {
  TDir dir(::opendir(fdDir.c_str()));
  if (!dir) return false;  // another user's process, or gone meanwhile
  const int dirFd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    if (LinkTarget(dirFd, entry->d_name) == device) return true;
  }
  return false;
}

std::string CommandName(const std::string& processDir) {
  const int fd = ::open((processDir + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return {};
  std::string name(buffer, static_cast<std::size_t>(n));
  if (name.ends_with('\n')) name.pop_back();
  // A process chooses its own name: nothing in it may pass for markup or
  // break a line of the message it goes into.
  for (char& c : name) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return name;
}

}  // namespace

std::vector<TDeviceHolder> DeviceHolders(const std::string& path, const std::string& procRoot) {
  // Descriptor links name the device by its resolved path; ours may be a
  // symbolic link (/dev/gps0, /dev/serial/by-id/...).
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  const std::string device = resolved;

  std::vector<TDeviceHolder> holders;
  TDir proc(::opendir(procRoot.c_str()));
  if (!proc) return holders;
  const int self = static_cast<int>(::getpid());
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::optional<int> pid = PidOf(entry->d_name);
    if (!pid || *pid == self) continue;
    const std::string processDir = procRoot + "/" + entry->d_name;
    if (!HoldsPath(processDir + "/fd", device)) continue;
    holders.push_back({*pid, CommandName(processDir)});
  }
  std::sort(holders.begin(), holders.end(),
            [](const TDeviceHolder& a, const TDeviceHolder& b) { return a.Pid < b.Pid; });
  return holders;
}

}  // namespace talvik
