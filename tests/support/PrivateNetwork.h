#pragma once

#include <string>

#include "support/SelfExec.h"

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

// Runs this binary's child cases of the suite `suite` (SelfCommand with
// `marker`) in a network namespace of their own (PrivateNetworkCommand), and
// expects them to have run to their end: exit status 0 and the line `ran`
// printed. Where unshare or the namespaces are missing, the calling test
// ends as for a missing prerequisite.
void ExpectChildrenRunInPrivateNetwork(const std::string& suite, const std::string& marker,
                                       const std::string& ran);

// Brings up the loopback interface of this process's network namespace (a
// new namespace starts with it down); false when the system refuses.
bool BringLoopbackUp();

// An identifier of this process's network namespace, to tell a child in a
// namespace of its own from one still on the machine's network.
std::string NetNamespaceId();

// The variable in which a child started by RunWithPrivateResolver finds its
// parent's NetNamespaceId.
inline constexpr char kParentNetNsVariable[] = "TALVIK_PARENT_NETNS";

// Runs this binary's child cases matching `filter` (SelfCommand with
// `marker`) in a network and mount namespace of their own, whose resolver is
// private: /etc/hosts names localhost alone, /etc/nsswitch.conf reads
// "hosts: " and `sources`, /etc/resolv.conf names 127.0.0.1 alone. Name
// lookups there reach no name server but one the child itself runs.
// `moreHosts`: lines added to that /etc/hosts.
TCommandResult RunWithPrivateResolver(const std::string& sources, const std::string& filter,
                                      const std::string& marker, const std::string& moreHosts = {});

}  // namespace talvik::test
