#pragma once

#include <string>

namespace talvik {

// Who may open a device node, as far as its owner group goes, and where this
// program's account stands with that group.
struct TDeviceAccess {
  // This account's login name (the real user's); empty when the account
  // database does not know it.
  std::string Login;
  // The node's group by name (its number when the group has no name); empty
  // when the node cannot be read.
  std::string Group;
  bool GroupIsRoot = false;
  // The node lets its group read and write.
  bool GroupMayReadWrite = false;
  // This process has the group now.
  bool SessionInGroup = false;
  // The account database puts the account in the group (as its primary
  // group or a member): the group comes with the next login.
  bool AccountInGroup = false;
};

// The facts above for the node at `path` (a symbolic link is followed).
TDeviceAccess DeviceAccessOf(const std::string& path);

}  // namespace talvik
