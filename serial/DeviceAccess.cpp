/*
 * Compares the group of a device node with the groups of this process and of its account.
 * DeviceAccessOf reads the account, then the node, then the node's group, and answers two separate
 * questions: what the running process holds, asked of the kernel, and what the account database
 * grants. The two differ when a membership was added after the session began. A lookup that fails
 * leaves defaults or a number in place of a name, and raises no error.
 */
#include "serial/DeviceAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace talvik {

namespace {

// Buffers for the reentrant account lookups: their suggested size, grown
// while the lookup says it is too small (a group with many members).
constexpr std::size_t kMaxLookupBuffer = 1 << 20;

std::size_t SuggestedSize(int name) {
  // sysconf gives -1 when it has no size to suggest, hence the fallback.
  const long size = ::sysconf(name);
  return size > 0 ? static_cast<std::size_t>(size) : 1024;
}

struct TAccount {
  std::string Login;
  gid_t PrimaryGroup = 0;
  bool Known = false;
};

TAccount AccountOf(uid_t uid) {
  std::vector<char> buffer(SuggestedSize(_SC_GETPW_R_SIZE_MAX));
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // From 1024 bytes the buffer can double ten times, to 1 MiB; ERANGE at that size counts as a
    // failed lookup.
    if (error == ERANGE && buffer.size() < kMaxLookupBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return {};
    // The entry's strings point into the buffer, so they are copied before it goes.
    return {entry.pw_name, entry.pw_gid, true};
  }
}

struct TGroup {
  std::string Name;
  std::vector<std::string> Members;
};

TGroup GroupOf(gid_t gid) {
  std::vector<char> buffer(SuggestedSize(_SC_GETGR_R_SIZE_MAX));
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kMaxLookupBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return {std::to_string(gid), {}};
    TGroup g{entry.gr_name, {}};
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
      g.Members.emplace_back(*member);
    }
    return g;
  }
}

bool ProcessHasGroup(gid_t gid) {
  // getgroups need not include the effective group, so it is tested on its own.
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

}  // namespace

TDeviceAccess DeviceAccessOf(const std::string& path) {
  TDeviceAccess access;
  const TAccount account = AccountOf(::getuid());
  if (account.Known) access.Login = account.Login;

  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) return access;
  const TGroup group = GroupOf(node.st_gid);
  access.Group = group.Name;
  access.GroupIsRoot = node.st_gid == 0;
  // Both bits are required: mode 0660 passes, 0640 does not.
  access.GroupMayReadWrite = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  access.SessionInGroup = ProcessHasGroup(node.st_gid);
  // A group's member list usually omits accounts that have it as their primary group, so that is
  // compared separately.
  access.AccountInGroup = account.Known && (account.PrimaryGroup == node.st_gid ||
                                            std::find(group.Members.begin(), group.Members.end(),
                                                      account.Login) != group.Members.end());
  return access;
}

}  // namespace talvik
