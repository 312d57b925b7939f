#pragma once

#include <string>

namespace talvik::test {

// The shell command that runs the shell command `inside` in a network
// namespace of its own, whose only network is a loopback of its own, so that
// nothing it sends (a time request, a name lookup) leaves the namespace.
// Unless this process is root, a user namespace comes with it, in which its
// user is root: it may bind port 123 and mount over files there without any
// right on the machine. With `privateMounts`, mounts made inside stay inside
// too. Needs unshare (util-linux), and user namespaces when not root (Debian
// allows them by default).
std::string PrivateNetworkCommand(const std::string& inside, bool privateMounts = false);

// Brings up the loopback interface of this process's network namespace (a
// new namespace starts with it down); false when the system refuses.
bool BringLoopbackUp();

// An identifier of this process's network namespace, to tell a child in a
// namespace of its own from one still on the machine's network.
std::string NetNamespaceId();

}  // namespace talvik::test
