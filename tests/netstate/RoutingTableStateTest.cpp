/*
 * Checks that TRoutingTableState reports a connection only for a default route over an interface
 * that is up and is not the loopback. Fixture writes route tables and an interface tree in the
 * layouts of Linux's /proc/net and /sys/class/net under a temporary directory, and State hands
 * those paths to the object, so the table of cases does not depend on the machine's network. The
 * files must be written before Connected is called. The last test alone reads the real system, and
 * asks only that no error is raised.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "netstate/RoutingTableState.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

// The kernel's table starts with this line of titles, so a reader has to pass over it before the
// first route.
const char kIpv4Header[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Addresses are hexadecimal with the lowest byte first on little-endian machines, so the mask
// 00FFFFFF covers the first three bytes, a /24. A default route has both destination and mask at
// zero.
std::string Ipv4Route(const std::string& iface, const std::string& destination,
                      const std::string& flags, const std::string& mask) {
  return iface + "\t" + destination + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask + "\t0\t0\t0\n";
}

// No title line here: the destination is 32 hexadecimal digits, the prefix length is hexadecimal
// too, and the interface name comes last. All zeros with prefix 00 is the default route.
std::string Ipv6Route(const std::string& destination, const std::string& prefix,
                      const std::string& flags, const std::string& iface) {
  return destination + " " + prefix + " 00000000000000000000000000000000 00 " +
         "fd000000000000000000000000000001 00000400 00000002 00000000 " + flags + "     " + iface +
         "\n";
}

// Parentheses are needed: with braces this would be a string of two characters, not 32 zeros.
const std::string kZero6(32, '0');

struct Interface {
  std::string Name;
  std::string Flags;  // empty: no flags file
  std::string OperState = "up";
};

// A kernel view of its own, in a fresh directory.
class Fixture {
 public:
  // The process number keeps parallel runs apart and the counter keeps fixtures of one run apart.
  // remove_all clears what an earlier process with the same number may have left.
  Fixture() {
    root_ = fs::temp_directory_path() /
            ("talvik-netstate-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "net");
  }
  ~Fixture() { fs::remove_all(root_); }

  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of the statement, so the text is on file before
    // anything reads it.
    std::ofstream(path) << text;
  }
  void Ipv4(const std::string& table) { Write(root_ / "route", table); }
  void Ipv6(const std::string& table) { Write(root_ / "ipv6_route", table); }
  void Add(const Interface& i) {
    fs::create_directories(root_ / "net" / i.Name);
    if (!i.Flags.empty()) Write(root_ / "net" / i.Name / "flags", i.Flags + "\n");
    Write(root_ / "net" / i.Name / "operstate", i.OperState + "\n");
  }
  // Passes the paths whether or not the files exist; a table that was never written is simply a
  // missing file to the reader.
  TRoutingTableState State() const {
    return TRoutingTableState(
        {(root_ / "route").string(), (root_ / "ipv6_route").string(), (root_ / "net").string()});
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

// "" and "-" differ: the first gives a readable table without routes, the second no file at all.
struct Case {
  const char* Name;
  std::string Ipv4Table;  // without header; "-" for no file
  std::string Ipv6Table;  // "-" for no file
  std::vector<Interface> Interfaces;
  bool Connected;
};

TEST(RoutingTableStateTest, DefaultRouteOnAnInterfaceThatIsUpAndNotLoopback) {
  // Bit 0x1 of the flags means up and bit 0x8 loopback: 0x1003 is up, 0x1002 is not, and 0x9 is a
  // loopback that is up.
  const Interface eth0Up{"eth0", "0x1003"};
  const Interface eth0Down{"eth0", "0x1002", "down"};
  const Interface lo{"lo", "0x9", "unknown"};
  const std::string ipv4Default = Ipv4Route("eth0", "00000000", "0003", "00000000");
  const std::string ipv4Lan = Ipv4Route("eth0", "000200C0", "0001", "00FFFFFF");
  const std::string ipv6Default = Ipv6Route(kZero6, "00", "00000003", "eth0");
  // Carries the reject bit 0x200 and not the up bit 0x1. The case on eth0 uses 00200201, with the
  // up bit set, so there the reject bit alone must rule the route out.
  const std::string ipv6Unreachable = Ipv6Route(kZero6, "00", "00200200", "lo");

  const Case cases[] = {
      {"IPv4 default route up", ipv4Lan + ipv4Default, "-", {eth0Up, lo}, true},
      {"IPv4 default route on a down interface", ipv4Default, "", {eth0Down, lo}, false},
      {"only a local network, no default", ipv4Lan, "", {eth0Up, lo}, false},
      {"default only through the loopback",
       Ipv4Route("lo", "00000000", "0001", "00000000"),
       ipv6Unreachable,
       {eth0Up, lo},
       false},
      {"IPv4 default route flagged down",
       Ipv4Route("eth0", "00000000", "0002", "00000000"),
       "",
       {eth0Up},
       false},
      {"IPv6 default route up, no IPv4 table", "-", ipv6Default, {eth0Up, lo}, true},
      {"IPv6 reject default on eth0",
       "",
       Ipv6Route(kZero6, "00", "00200201", "eth0"),
       {eth0Up},
       false},
      {"interface without flags: operstate up", ipv4Default, "", {{"eth0", "", "up"}}, true},
      {"interface without flags: operstate down", ipv4Default, "", {{"eth0", "", "down"}}, false},
      {"interface unknown to the kernel", ipv4Default, "", {}, false},
      {"malformed lines are skipped", "garbage\n\n" + ipv4Default, "x y z\n", {eth0Up}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    if (c.Ipv4Table != "-") f.Ipv4(kIpv4Header + c.Ipv4Table);
    if (c.Ipv6Table != "-") f.Ipv6(c.Ipv6Table);
    for (const auto& i : c.Interfaces) f.Add(i);
    EXPECT_EQ(f.State().Connected(), c.Connected);
  }
}

TEST(RoutingTableStateTest, NoReadableTableRaisesTheMissingServiceError) {
  // The fixture makes the net directory but neither table. One missing table is tolerated, as the
  // cases above show; with both missing there is nothing to answer from.
  Fixture f;
  try {
    f.State().Connected();
    FAIL() << "no error raised";
  } catch (const EPlatformError& e) {
    EXPECT_STREQ(e.what(), "Impossible de trouver cette fonction dans la DLL");
  }
}

TEST(RoutingTableStateTest, ReadsThisMachinesTablesWithoutError) {
  // Whatever the answer, the kernel's own files are readable here.
  EXPECT_NO_THROW(TRoutingTableState().Connected());
}

}  // namespace
}  // namespace talvik
