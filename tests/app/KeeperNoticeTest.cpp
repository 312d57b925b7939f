// The system's time service that will undo the settings made here is told
// when it matters: no box at start, a box right after the first setting of
// the run, then a line in each setting's report. Over a system bus of the
// test's own whose time service keeps the clock, as the program asks it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/FormMain.h"
#include "app/Program.h"
#include "app/StartupNotice.h"
#include "app/TimedateQuery.h"
#include "gps/GpsNmea.h"
#include "support/PrivateBus.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchDir.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/RedirectedUdp.h"
#include "tests/support/ScriptedNtpServer.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kKeeperLine[] =
    "systemd-timesyncd, le service de temps du système, corrigera ou annulera cette mise à "
    "l'heure";

std::string FakeTimedated() {
  return (fs::path(SelfExePath()).parent_path() / "talvik_fake_timedated").string();
}

struct Seen {
  std::size_t BoxesAtStart = 99;
  std::size_t BoxesAfterFirst = 99;
  std::size_t BoxesAfterSecond = 99;
  std::string FirstBox;
  QString FirstReport, SecondReport;
};

// The program as main puts it together, over fakes but for the bus and the
// time server; `service`, the fake time service's arguments. The facts say
// this account may set the clock and is not root, so that only the keeper
// has anything to say.
Seen RunTwoSettings(const char* service) {
  Seen seen;
  PrivateBus bus;
  bus.AddService("org.freedesktop.timedate1", FakeTimedated() + " " + service);
  if (!bus.Start()) {
    ADD_FAILURE() << bus.Error();
    return seen;
  }
  const ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
  const ScratchDir tree;  // no time daemon's files
  const TRunTimePaths runTime{fs::path(tree.Path()) / "run", fs::path(tree.Path()) / "proc"};

  ScriptedNtpServer server;
  server.Push({.Plan = {.ReceiveAfterSeconds = 3, .TransmitAfterSeconds = 3}});
  server.Push({});
  server.Push({});
  server.Push({});
  GpsReceiverFixture rx;
  FakeClock clock;
  FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
  FakeConnectionState connection;
  FakeDialogs dialogs;
  TSteadyClock monotonic;
  TTimedateQuery timedate(60s);
  std::optional<TStartupFacts> facts;
  const auto machineFacts = [&]() -> const TStartupFacts& {
    if (!facts) {
      facts = MachineStartupFacts("/nonexistent/set-clock", true, timedate.State(), runTime);
      facts->Access = TClockAccess::Granted;
      facts->Root = false;
    }
    return *facts;
  };

  const auto settle = [] {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  const auto setOnce = [&](QString& report) {
    FormMain->findChild<QPushButton*>(QStringLiteral("BpMiseHeureSNTP"))->click();
    while (FormMain->InternetCommandRunning()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    report = FormMain->findChild<QLabel*>(QStringLiteral("LabelSntp"))->accessibleDescription();
  };
  // Once the question is over and the notice had its turn: the settings.
  QTimer::singleShot(0, [&] {
    timedate.WhenFinished(FormMain, [&](const auto&) {
      QTimer::singleShot(0, FormMain, [&] {
        settle();
        seen.BoxesAtStart = dialogs.Boxes.size();
        setOnce(seen.FirstReport);
        seen.BoxesAfterFirst = dialogs.Boxes.size();
        if (!dialogs.Boxes.empty()) seen.FirstBox = dialogs.Boxes.back().Text;
        setOnce(seen.SecondReport);
        seen.BoxesAfterSecond = dialogs.Boxes.size();
        FormMain->close();
      });
    });
  });
  RunTalvikTime(*qApp, {{clock, zone, std::make_unique<RedirectedUdp>(server.Port()), connection,
                         dialogs, monotonic, *GpsNmea},
                        rx.Sysfs.Table(),
                        [&] { return StartupNotice(machineFacts()); },
                        [&timedate](QObject* context, std::function<void()> show) {
                          timedate.WhenFinished(
                              context, [show = std::move(show)](const auto&) { show(); });
                        },
                        [&] { return machineFacts().Keeper; }});
  // The next run needs the program's link again.
  CreateGpsNmea();
  return seen;
}

TEST(KeeperNoticeTest, TheTimeServiceIsToldWithTheFirstSettingNotAtStart) {
  if (::access(PrivateBus::kDaemon, X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << PrivateBus::kDaemon << " is missing (package dbus-daemon)";
  }
  {
    SCOPED_TRACE("systemd's time service on and synchronised");
    const Seen seen = RunTwoSettings("yes yes");
    EXPECT_EQ(seen.BoxesAtStart, 0u);
    ASSERT_EQ(seen.BoxesAfterFirst, 1u);
    EXPECT_NE(seen.FirstBox.find("tenue à l'heure par systemd-timesyncd"), std::string::npos)
        << seen.FirstBox;
    EXPECT_NE(seen.FirstBox.find("corrigera ou annulera"), std::string::npos) << seen.FirstBox;
    // Once a run.
    EXPECT_EQ(seen.BoxesAfterSecond, 1u);
    for (const QString* report : {&seen.FirstReport, &seen.SecondReport}) {
      EXPECT_TRUE(report->startsWith(QStringLiteral("L'horloge "))) << report->toStdString();
      EXPECT_TRUE(report->endsWith(QString::fromUtf8(kKeeperLine))) << report->toStdString();
    }
  }
  {
    SCOPED_TRACE("no time service");
    const Seen seen = RunTwoSettings("no no");
    EXPECT_EQ(seen.BoxesAtStart, 0u);
    EXPECT_EQ(seen.BoxesAfterFirst, 0u);
    EXPECT_EQ(seen.BoxesAfterSecond, 0u);
    EXPECT_FALSE(seen.SecondReport.contains(QStringLiteral("service de temps")))
        << seen.SecondReport.toStdString();
  }
}

}  // namespace
}  // namespace talvik::test
