// The Internet button follows the network while the window runs: a default
// route added in a network of the test's own offers it, its removal takes
// it back, within a second (bounds generous under load), and never while
// the GPS link is open. A button not offered says why.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/FormMain.h"
#include "gps/GpsNmea.h"
#include "netstate/RouteWatch.h"
#include "netstate/RoutingTableState.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

constexpr char kChildMarker[] = "TALVIK_CONNECTION_CHILD";
// A second is what the button is given; the bound allows for a loaded
// machine.
constexpr auto kFollowBound = 5s;

bool Ip(const std::string& arguments) {
  const std::string command = "/usr/sbin/ip " + arguments + " >/dev/null 2>&1 || /bin/ip " +
                              arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The button offered or not, and what it says then.
void ExpectButton(QAbstractButton* button, bool offered, const char* whyNot) {
  EXPECT_EQ(button->isEnabled(), offered);
  EXPECT_EQ(button->toolTip().toStdString(), offered ? "" : whyNot);
  const QString description = button->accessibleDescription();
  EXPECT_TRUE(description.contains(QStringLiteral("serveur Internet choisi")))
      << description.toStdString();
  if (!offered) {
    EXPECT_TRUE(description.startsWith(QString::fromUtf8(whyNot))) << description.toStdString();
  }
}

bool Follows(QAbstractButton* button, bool offered,
             std::chrono::milliseconds bound = kFollowBound) {
  return GpsPageFixture::WaitUntil([&] { return button->isEnabled() == offered; }, bound);
}

void RunFollowCases() {
  // This namespace's interfaces, for the state's reading of their flags.
  ASSERT_EQ(::mount("sysfs", "/sys", "sysfs", 0, nullptr), 0) << "sysfs of the namespace";
  ASSERT_TRUE(BringLoopbackUp());
  ASSERT_TRUE(Ip("link add talvik0 type veth peer name talvik1"))
      << "no veth pair in the test's network";
  ASSERT_TRUE(Ip("link set talvik0 up") && Ip("link set talvik1 up") &&
              Ip("addr add 10.99.0.2/24 dev talvik0"));

  TRoutingTableState routing;
  GpsPageFixture f;
  f.W.RealConnection = &routing;
  f.W.RouteWatch = WatchRoutes();
  ASSERT_NE(f.W.RouteWatch, nullptr);
  f.Create();
  auto* button = f.Control<QPushButton>("BpMiseHeureSNTP");
  {
    SCOPED_TRACE("started without a default route");
    ExpectButton(button, false, "Aucune connexion réseau");
  }
  {
    SCOPED_TRACE("a default route added");
    ASSERT_TRUE(Ip("route add default via 10.99.0.1 dev talvik0"));
    EXPECT_TRUE(Follows(button, true));
    ExpectButton(button, true, "");
  }
  {
    SCOPED_TRACE("the GPS link open: never offered, whatever the routes do");
    f.Control<QToolButton>("BpGPS")->click();
    ASSERT_TRUE(GpsNmea->Actif());
    ExpectButton(button, false, "Le récepteur GPS est ouvert");
    ASSERT_TRUE(Ip("route del default"));
    ASSERT_TRUE(Ip("route add default via 10.99.0.1 dev talvik0"));
    EXPECT_FALSE(Follows(button, true, 1500ms));
    ExpectButton(button, false, "Le récepteur GPS est ouvert");
    f.Control<QToolButton>("BpGPS")->click();
    ASSERT_FALSE(GpsNmea->Actif());
    ExpectButton(button, true, "");
  }
  {
    SCOPED_TRACE("the default route removed");
    ASSERT_TRUE(Ip("route del default"));
    EXPECT_TRUE(Follows(button, false));
    ExpectButton(button, false, "Aucune connexion réseau");
  }
  {
    SCOPED_TRACE("the route back, then its interface down");
    ASSERT_TRUE(Ip("route add default via 10.99.0.1 dev talvik0"));
    EXPECT_TRUE(Follows(button, true));
    ASSERT_TRUE(Ip("link set talvik0 down"));
    EXPECT_TRUE(Follows(button, false));
  }
  std::printf("CHILD-CONNECTION-FOLLOW-RAN\n");
}

[[maybe_unused]] const bool kChild =
    RegisterChildTest("ConnectionFollowChild", "ButtonFollowsTheRoutes", kChildMarker, [] {
      const char* parentNs = std::getenv(kParentNetNsVariable);
      ASSERT_TRUE(parentNs != nullptr && NetNamespaceId() != parentNs)
          << "still in the machine's network namespace: its routes are not the test's";
      RunFollowCases();
    });

TEST(ConnectionFollowTest, TheInternetButtonFollowsTheRoutesWhileTheWindowRuns) {
  if (::access("/usr/bin/unshare", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (package util-linux) is missing";
  }
  const std::string inside = std::string(kParentNetNsVariable) + "=" + NetNamespaceId() + " " +
                             SelfCommand("ConnectionFollowChild.*", kChildMarker);
  const TCommandResult r = RunShell(PrivateNetworkCommand(inside, /*privateMounts=*/true));
  if (r.Output.find("ConnectionFollowChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-CONNECTION-FOLLOW-RAN"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik::test
