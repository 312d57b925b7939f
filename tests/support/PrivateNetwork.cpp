#include "support/PrivateNetwork.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/Prerequisite.h"
#include "support/SelfExec.h"

namespace talvik::test {

std::string PrivateNetworkCommand(const std::string& inside, bool privateMounts) {
  std::string command = "/usr/bin/unshare --net";
  // Root has the rights it needs in a network namespace of its own already.
  if (::geteuid() != 0) command += " --map-root-user";
  if (privateMounts) command += " --mount --propagation private";
  return command + " /bin/sh -c " + ShellQuote(inside);
}

void ExpectChildrenRunInPrivateNetwork(const std::string& suite, const std::string& marker,
                                       const std::string& ran) {
  if (::access("/usr/bin/unshare", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (package util-linux) is missing";
  }
  const TCommandResult r = RunShell(PrivateNetworkCommand(SelfCommand(suite + ".*", marker)));
  if (r.Output.find(suite) == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "user and network namespaces not permitted here:\n"
                                  << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find(ran), std::string::npos) << r.Output;
}

bool BringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up && (request.ifr_flags & IFF_UP) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

TCommandResult RunWithPrivateResolver(const std::string& sources, const std::string& filter,
                                      const std::string& marker, const std::string& moreHosts) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("talvik-resolver-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "hosts") << "127.0.0.1 localhost\n" << moreHosts;
  std::ofstream(dir / "nsswitch.conf") << "hosts: " << sources << "\n";
  std::ofstream(dir / "resolv.conf") << "nameserver 127.0.0.1\n";
  std::string inside;
  for (const char* file : {"hosts", "nsswitch.conf", "resolv.conf"}) {
    inside += "mount --bind " + ShellQuote((dir / file).string()) + " /etc/" + file + " && ";
  }
  inside += std::string(kParentNetNsVariable) + "=" + NetNamespaceId() + " " +
            SelfCommand(filter, marker);
  TCommandResult r = RunShell(PrivateNetworkCommand(inside, /*privateMounts=*/true));
  fs::remove_all(dir);
  return r;
}

std::string NetNamespaceId() {
  struct stat st {};
  if (::stat("/proc/self/ns/net", &st) != 0) return {};
  return std::to_string(st.st_ino);
}

}  // namespace talvik::test
