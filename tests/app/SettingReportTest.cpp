// Each setting says what it changed: how far the clock was off, and by
// which source, in the tool tip and accessible description of the status
// label of the page that made it; a GPS request that waits says what for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/SettingReport.h"
#include "gps/GpsNmea.h"
#include "support/LoopbackSntpServer.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

// The offset a report gives, in seconds, the clock's lead negative, read
// back from its words; none when the report is not one.
std::optional<double> ReportedOffset(const QString& report) {
  static const QRegularExpression words(QStringLiteral(
      "^L'horloge (avançait|retardait) de (?:(\\d+) j )?(?:(\\d+) h )?(?:(\\d+) min )?"
      "(\\d+),(\\d{3}) s \\((.+)\\)$"));
  const QRegularExpressionMatch m = words.match(report);
  if (!m.hasMatch()) return std::nullopt;
  const double seconds = m.captured(2).toDouble() * 86'400 + m.captured(3).toDouble() * 3600 +
                         m.captured(4).toDouble() * 60 + m.captured(5).toDouble() +
                         m.captured(6).toDouble() / 1000;
  return m.captured(1) == QStringLiteral("avançait") ? -seconds : seconds;
}

// The report a label carries, for the eye and for assistive technology.
void ExpectReport(const QLabel* label, const QString& report) {
  SCOPED_TRACE(label->objectName().toStdString());
  EXPECT_EQ(label->toolTip(), report);
  EXPECT_EQ(label->accessibleDescription(), report);
}

TEST(SettingReportTest, HowFarWhichWayAndFromWhere) {
  struct Row {
    const char* Name;
    double Offset;  // the source's time less the clock's, in seconds
    const char* Report;
  };
  const QString server = SntpSource("ntp.univ-lyon1.fr");
  const Row rows[] = {
      {"the clock behind", 3.7019, "L'horloge retardait de 3,702 s (serveur ntp.univ-lyon1.fr)"},
      {"the clock ahead", -0.214, "L'horloge avançait de 0,214 s (serveur ntp.univ-lyon1.fr)"},
      {"less than a millisecond", 0.0004,
       "L'horloge était déjà à l'heure, à la milliseconde près (serveur ntp.univ-lyon1.fr)"},
      {"rounded up to the next minute", 59.9996,
       "L'horloge retardait de 1 min 0,000 s (serveur ntp.univ-lyon1.fr)"},
      {"an hour and more", -3723.5,
       "L'horloge avançait de 1 h 2 min 3,500 s (serveur ntp.univ-lyon1.fr)"},
      {"days", 2 * 86'400.0 + 61.001,
       "L'horloge retardait de 2 j 0 h 1 min 1,001 s (serveur ntp.univ-lyon1.fr)"},
      {"no number", std::nan(""), ""},
      {"beyond a century", 200 * 366 * 86'400.0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const QString report = ClockOffsetReport(r.Offset, server);
    EXPECT_EQ(report, QString::fromUtf8(r.Report));
    if (!report.isEmpty() && std::fabs(r.Offset) >= 0.0005) {
      ASSERT_TRUE(ReportedOffset(report).has_value());
      EXPECT_NEAR(*ReportedOffset(report), r.Offset, 0.0005);
    }
  }
  EXPECT_EQ(GpsSource(33), QStringLiteral("récepteur GPS, COM33"));
}

// --- The Internet page ---

constexpr char kChildMarker[] = "TALVIK_SETTING_REPORT_CHILD";
constexpr char kAheadServer[] = "127.0.0.78";
constexpr char kUnusableServer[] = "127.0.0.79";
constexpr double kServerAhead = 3.7;

// Runs the Internet command on `host` and waits until LabelSntp changes:
// the command may end after the click has returned.
bool RunInternetCommand(WindowFixture& f, const char* host) {
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  servers->addItem(QString::fromLatin1(host));
  servers->setCurrentIndex(servers->count() - 1);
  const QString before = f.Control<QLabel>("LabelSntp")->text();
  f.Control<QPushButton>("BpMiseHeureSNTP")->click();
  return GpsPageFixture::WaitUntil([&] { return f.Control<QLabel>("LabelSntp")->text() != before; },
                                   60s);
}

void RunInternetReportCases() {
  LoopbackSntpServer ahead(kAheadServer, kServerAhead, 0.0, {LoopbackSntpServer::Reply::Good});
  ASSERT_TRUE(ahead.Running()) << ahead.Error();
  LoopbackSntpServer unusable(kUnusableServer, 0.0, 0.0, {LoopbackSntpServer::Reply::Stratum0});
  ASSERT_TRUE(unusable.Running()) << unusable.Error();
  WindowFixture f;
  f.Create(std::make_unique<PosixUdpTransport>());
  auto* status = f.Control<QLabel>("LabelSntp");
  auto* automatic = f.Control<QLabel>("LabelAuto");

  ASSERT_TRUE(RunInternetCommand(f, kAheadServer));
  ASSERT_TRUE(status->text().startsWith(QStringLiteral("Mise a l'heure a ")))
      << status->text().toStdString();
  const QString report = status->toolTip();
  EXPECT_TRUE(report.contains(QStringLiteral("retardait"))) << report.toStdString();
  // A server that offers no NTS: the offset is said not authenticated.
  const QString unauthenticated = QStringLiteral(", non authentifié");
  EXPECT_TRUE(report.endsWith(QStringLiteral("(serveur 127.0.0.78)") + unauthenticated))
      << report.toStdString();
  // The measured offset carries the exchange's own delays: 3,699 s is as
  // right as 3,700 s, so the figure is read back rather than matched as text.
  const std::optional<double> offset = ReportedOffset(report.chopped(unauthenticated.size()));
  ASSERT_TRUE(offset.has_value()) << report.toStdString();
  EXPECT_NEAR(*offset, kServerAhead, 0.1);
  ExpectReport(status, report);
  // The automatic page shows the command's result, and so its report.
  ExpectReport(automatic, report);

  // A command that changes nothing says nothing of an earlier one: only
  // why it failed.
  ASSERT_TRUE(RunInternetCommand(f, kUnusableServer));
  EXPECT_EQ(status->text(), QStringLiteral("ECHEC acces au serveur SNTP"));
  const QString cause = status->accessibleDescription();
  EXPECT_TRUE(cause.startsWith(QStringLiteral("Réponse du serveur 127.0.0.79 refusée")))
      << cause.toStdString();
  EXPECT_FALSE(cause.contains(QStringLiteral("L'horloge"))) << cause.toStdString();
  ExpectReport(status, cause);
  ExpectReport(automatic, cause);
}

[[maybe_unused]] const bool kInternetChild = RegisterChildTest(
    "SettingReportChild", "InternetSettingSaysHowFarTheClockWasOff", kChildMarker, [] {
      ASSERT_TRUE(BringLoopbackUp()) << "the namespace's loopback stays down";
      RunInternetReportCases();
      std::printf("CHILD-SETTING-REPORT-RAN\n");
    });

// Against a server 3.7 s ahead of the machine, in a network namespace of
// the test's own (the server needs port 123).
TEST(SettingReportSntpTest, InternetSettingSaysHowFarTheClockWasOff) {
  ExpectChildrenRunInPrivateNetwork("SettingReportChild", kChildMarker, "CHILD-SETTING-REPORT-RAN");
}

// --- The GPS page ---

std::string Rmc(const char* time, const char* status, const char* date) {
  return std::string("$GPRMC,") + time + "," + status + ",4807.038,N,01131.000,E,022.4,084.4," +
         date + ",003.1,W";
}

std::string Gga(const char* time) {
  return std::string("$GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
}

// A request that waits says, all along, what it waits for; the setting
// then says how far the clock was off from the receiver.
TEST(SettingReportGpsTest, ARequestSaysWhatItWaitsForAndTheSettingWhatItChanged) {
  GpsPageFixture f;
  f.Create();
  auto* status = f.Control<QLabel>("LabelMiseHeureGPS");
  auto* automatic = f.Control<QLabel>("LabelAuto");
  const auto expectWaiting = [&](const char* what) {
    EXPECT_EQ(status->text(), QStringLiteral("en cours...."));
    EXPECT_TRUE(status->toolTip().contains(QString::fromUtf8(what)))
        << status->toolTip().toStdString();
    ExpectReport(status, status->toolTip());
    ExpectReport(automatic, status->toolTip());
  };

  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  f.Control<QPushButton>("BpMiseHeureGPS")->click();
  {
    SCOPED_TRACE("a fresh date: the next position");
    expectWaiting("la prochaine position");
  }
  {
    SCOPED_TRACE("the date grown stale: a fresh one");
    f.W.Monotonic.Advance(61s);
    ASSERT_TRUE(f.Handle({Gga("120001")}));
    ASSERT_TRUE(f.Window().GpsSetPending);
    expectWaiting("une date récente");
    expectWaiting("moins d'une minute");
  }
  {
    SCOPED_TRACE("the fix lost");
    ASSERT_TRUE(f.Handle({Rmc("120002", "V", "150626")}));
    expectWaiting("pas de point (fix) valide");
  }
  {
    SCOPED_TRACE("the port closed");
    f.Control<QToolButton>("BpGPS")->click();
    ASSERT_FALSE(GpsNmea->Actif());
    expectWaiting("son port est fermé");
  }
  {
    SCOPED_TRACE("opened again, before any sentence");
    f.Control<QToolButton>("BpGPS")->click();
    ASSERT_TRUE(GpsNmea->Actif());
    // Nothing came yet: the receiver's speed is being searched.
    expectWaiting("recherche de la vitesse");
    ASSERT_TRUE(f.Handle({Rmc("120009", "V", "150626")}));
    expectWaiting("pas de point (fix) valide");
    ASSERT_TRUE(f.Handle({Rmc("120010", "A", "150626")}));
    expectWaiting("la prochaine position");
  }

  // The setting: the fake clock moves by what it was off.
  const double before = f.W.Clock.OffsetSeconds();
  ASSERT_TRUE(f.Handle({Gga("120011")}));
  ASSERT_FALSE(f.Window().GpsSetPending);
  ASSERT_EQ(f.W.Clock.Writes().size(), 1u);
  const double moved = f.W.Clock.OffsetSeconds() - before;
  const QString report = status->toolTip();
  EXPECT_TRUE(report.endsWith(QStringLiteral("(récepteur GPS, COM33)"))) << report.toStdString();
  const std::optional<double> offset = ReportedOffset(report);
  ASSERT_TRUE(offset.has_value()) << report.toStdString();
  EXPECT_NEAR(*offset, moved, 1.0);
  ExpectReport(status, report);
  // LabelAuto still shows the request ("en cours....") and explains it.
  EXPECT_EQ(automatic->text(), QStringLiteral("en cours...."));
  ExpectReport(automatic, report);
}

// A request without a fix says why; an Internet command shown on the
// automatic page since takes LabelAuto's tool tip, and the GPS result then
// leaves it alone.
TEST(SettingReportGpsTest, NoFixSaysWhyAndLabelAutoFollowsItsOwnText) {
  GpsPageFixture f;
  f.Create();
  auto* status = f.Control<QLabel>("LabelMiseHeureGPS");
  auto* automatic = f.Control<QLabel>("LabelAuto");

  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  f.Window().BpMiseHeureGPSClick();
  EXPECT_EQ(status->text(), QStringLiteral("Pas de Reception..(Fix)"));
  EXPECT_TRUE(status->toolTip().contains(QStringLiteral("pas de point (fix) valide")));
  ExpectReport(automatic, status->toolTip());

  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  f.Window().BpMiseHeureGPSClick();
  ASSERT_TRUE(f.Window().GpsSetPending);
  // The silent server: "ECHEC acces au serveur SNTP" on the automatic page.
  f.Window().BpMiseHeureSNTPClick();
  ASSERT_TRUE(GpsPageFixture::WaitUntil(
      [&] { return automatic->text() == QStringLiteral("ECHEC acces au serveur SNTP"); }));
  const QString sntpCause = automatic->accessibleDescription();
  EXPECT_TRUE(sntpCause.contains(QStringLiteral("n'a pas répondu"))) << sntpCause.toStdString();
  ExpectReport(automatic, sntpCause);
  ASSERT_TRUE(f.Handle({Gga("120001")}));
  ASSERT_FALSE(f.Window().GpsSetPending);
  EXPECT_TRUE(ReportedOffset(status->toolTip()).has_value()) << status->toolTip().toStdString();
  ExpectReport(automatic, sntpCause);
}

}  // namespace
}  // namespace talvik::test

namespace talvik::test {
namespace {

// A GPS setting this account has no right to make still says how far the
// clock was off, and why it was not corrected.
TEST(SettingReportGpsTest, WithoutTheRightTheReportSaysHowFarOffAndWhyNotCorrected) {
  GpsPageFixture f;
  f.Create();
  f.W.Clock.SetRefuse(true, TClockRefusal::NoRight);
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  f.Control<QPushButton>("BpMiseHeureGPS")->click();
  ASSERT_TRUE(f.Handle({Gga("120001")}));
  ASSERT_FALSE(f.Window().GpsSetPending);
  auto* status = f.Control<QLabel>("LabelMiseHeureGPS");
  EXPECT_EQ(status->text(), QStringLiteral("ECHEC de la mise a l'heure "));
  const QString report = status->accessibleDescription();
  EXPECT_TRUE(report.startsWith(QStringLiteral("L'horloge "))) << report.toStdString();
  EXPECT_TRUE(report.endsWith(QString::fromUtf8(
      "(récepteur GPS, COM33) et n'a pas été corrigée\u00a0: ce compte n'a pas le droit de "
      "mettre l'horloge à l'heure")))
      << report.toStdString();
}

}  // namespace
}  // namespace talvik::test
