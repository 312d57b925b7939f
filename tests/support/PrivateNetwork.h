#pragma once

#include <string>

namespace talvik::test {

// The shell command that runs the shell command `inside` in a user namespace
// and a network namespace of its own: this process's user is root there, so
// it may bind port 123 and mount over files without any right on the
// machine, and its only network is a loopback of its own, so that nothing it
// sends (a time request, a name lookup) leaves the namespace. With
// `privateMounts`, mounts made inside stay inside too. Needs unshare
// (util-linux) and user namespaces, which Debian allows by default.
std::string PrivateNetworkCommand(const std::string& inside, bool privateMounts = false);

// Brings up the loopback interface of this process's network namespace (a
// new namespace starts with it down); false when the system refuses.
bool BringLoopbackUp();

// An identifier of this process's network namespace, to tell a child in a
// namespace of its own from one still on the machine's network.
std::string NetNamespaceId();

}  // namespace talvik::test
