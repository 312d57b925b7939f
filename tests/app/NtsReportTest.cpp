// The window with a server of the list that offers NTS: Debian's chronyd
// serving NTS as ptbtime1.ptb.de, in a network and mount namespace of the
// test's own. The status says the setting was authenticated, a refused
// certificate is a failure to reach the server with its cause, and the
// server box says which entries offer NTS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/FormMain.h"
#include "app/NtsReport.h"
#include "app/SntpServers.h"
#include "gps/GpsNmea.h"
#include "sntp/NtsServers.h"
#include "tests/support/Chronyd.h"
#include "tests/support/NtsChrony.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SelfExec.h"
#include "tests/support/SilentListener.h"
#include "tests/support/qt/GpsPageFixture.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

constexpr char kChildMarker[] = "TALVIK_NTS_REPORT_CHILD";
constexpr char kServerName[] = "ptbtime1.ptb.de";
constexpr char kServerAddress[] = "127.0.0.1";
constexpr std::uint16_t kKePort = 4461;
constexpr std::uint16_t kNtpPort = 1123;

std::optional<std::string> FindChronyd() { return test::FindChronyd(TALVIK_SOURCE_DIR); }

TEST(NtsReport, TheServerBoxSaysWhichEntriesOfferNts) {
  WindowFixture f;
  f.Create(std::make_unique<PosixUdpTransport>());
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  int offering = 0;
  for (int i = 0; i < servers->count(); ++i) {
    const QString host = servers->itemText(i).trimmed();
    const QString tip = servers->itemData(i, Qt::ToolTipRole).toString();
    SCOPED_TRACE(host.toStdString());
    const bool offers = host.startsWith(QStringLiteral("ptbtime"));
    EXPECT_EQ(OffersNts(host.toStdString()), offers);
    EXPECT_EQ(tip, NtsOfferText(host));
    EXPECT_EQ(tip.contains(QStringLiteral("n'offre pas NTS")), !offers) << tip.toStdString();
    offering += offers ? 1 : 0;
  }
  EXPECT_EQ(offering, 3) << "ptbtime1, 2 and 3 are in the list";
  // The box itself tells its current entry, to the eye and to assistive
  // technology, and follows the choice.
  servers->setCurrentText(QString::fromLatin1(kServerName));
  EXPECT_EQ(servers->toolTip(), NtsOfferText(QString::fromLatin1(kServerName)));
  EXPECT_EQ(servers->accessibleDescription(), servers->toolTip());
  servers->setCurrentText(QStringLiteral("ntp.univ-lyon1.fr"));
  EXPECT_TRUE(servers->toolTip().contains(QStringLiteral("n'offre pas NTS")));
}

// A socket on the server's plain NTP port (123), where a fall-back to the
// unprotected exchange would go: counts what reached it.
class PlainNtpPort {
 public:
  PlainNtpPort() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(123);
    ::inet_pton(AF_INET, kServerAddress, &address.sin_addr);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~PlainNtpPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  PlainNtpPort(const PlainNtpPort&) = delete;
  PlainNtpPort& operator=(const PlainNtpPort&) = delete;
  bool Bound() const { return bound_; }
  int Received() {
    char datagram[512];
    while (::recv(fd_, datagram, sizeof datagram, 0) >= 0) ++received_;
    return received_;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  int received_ = 0;
};

// Runs the Internet command on kServerName; false when it did not end.
bool RunInternetCommand(WindowFixture& f) {
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  servers->setCurrentIndex(servers->findText(QString::fromLatin1(kServerName)));
  f.Control<QPushButton>("BpMiseHeureSNTP")->click();
  return f.FinishInternetCommand();
}

void RunNtsWindowCases() {
  ASSERT_TRUE(BringLoopbackUp());
  const std::optional<std::string> chronyd = FindChronyd();
  ASSERT_TRUE(chronyd);
  ScratchDir dir;
  const TTestCertificate good = MakeCertificate(dir.Path(), "good", kServerName, kServerAddress);
  const TTestCertificate stranger =
      MakeCertificate(dir.Path(), "stranger", kServerName, kServerAddress);
  ASSERT_FALSE(good.Cert.empty() || stranger.Cert.empty()) << "openssl made no certificate";
  NtsChrony chrony(*chronyd, good, kServerAddress, kKePort, kNtpPort);
  ASSERT_TRUE(chrony.WaitReady()) << chrony.Log();
  PlainNtpPort plain;
  ASSERT_TRUE(plain.Bound());

  WindowFixture f;
  f.Create(std::make_unique<PosixUdpTransport>());
  TIdSNTP& client = f.Window->IdSNTP1;
  client.Nts().KePort = kKePort;
  auto* status = f.Control<QLabel>("LabelSntp");
  {
    SCOPED_TRACE("authenticated");
    client.Nts().Options().Trust = TNtsTrust::File(good.Cert);
    const auto before = chrony.Stats();
    ASSERT_TRUE(RunInternetCommand(f));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Mise a l'heure a ")))
        << status->text().toStdString() << "\n"
        << status->toolTip().toStdString();
    const QString report = status->toolTip();
    EXPECT_TRUE(report.contains(QStringLiteral("(serveur ptbtime1.ptb.de), authentifié (NTS)")))
        << report.toStdString();
    EXPECT_EQ(status->accessibleDescription(), report);
    EXPECT_EQ(f.Clock.Writes().size(), 2u) << "both exchanges set the clock";
    EXPECT_EQ(chrony.Stats().Authenticated - before.Authenticated, 2);
  }
  {
    SCOPED_TRACE("certificate refused");
    client.Nts().Forget();
    client.Nts().Options().Trust = TNtsTrust::File(stranger.Cert);
    const std::size_t writes = f.Clock.Writes().size();
    const auto before = chrony.Stats();
    ASSERT_TRUE(RunInternetCommand(f));
    EXPECT_EQ(status->text(), QStringLiteral("ECHEC acces au serveur SNTP"));
    const QString cause = status->accessibleDescription();
    EXPECT_TRUE(
        cause.startsWith(QStringLiteral("Échange NTS refusé avec le serveur ptbtime1.ptb.de")))
        << cause.toStdString();
    EXPECT_TRUE(cause.contains(QStringLiteral("certificat"))) << cause.toStdString();
    EXPECT_FALSE(cause.contains(QStringLiteral("authentifié (NTS)"))) << cause.toStdString();
    EXPECT_EQ(f.Clock.Writes().size(), writes) << "no clock write";
    EXPECT_EQ(chrony.Stats().NtpReceived - before.NtpReceived, 0) << "no exchange instead";
    EXPECT_EQ(plain.Received(), 0) << "no plain exchange instead, on the server's port 123";
  }
}

constexpr std::uint16_t kSilentPort = 4462;

// The window closed while the key establishment waits: the wait ends at
// once, however long its own time-out.
void RunWindowClosedDuringKeyEstablishment() {
  const SilentListener silent(kServerAddress, kSilentPort);
  ASSERT_TRUE(silent.Listening());
  auto f = std::make_unique<WindowFixture>();
  f->Create(std::make_unique<PosixUdpTransport>());
  f->Window->IdSNTP1.Nts().KePort = kSilentPort;
  f->Window->IdSNTP1.Nts().Options().Timeout = 60s;
  auto* servers = f->Control<QComboBox>("ComboBoxSntp");
  servers->setCurrentIndex(servers->findText(QString::fromLatin1(kServerName)));
  f->Control<QPushButton>("BpMiseHeureSNTP")->click();
  ASSERT_TRUE(f->Window->InternetCommandRunning());
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  f.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

[[maybe_unused]] const bool kNtsChild =
    RegisterChildTest("NtsReportChild", "AuthenticatedOrRefusedWithItsCause", kChildMarker, [] {
      RunNtsWindowCases();
      RunWindowClosedDuringKeyEstablishment();
      std::printf("CHILD-NTS-REPORT-RAN\n");
    });

TEST(NtsReportSntpTest, AuthenticatedOrRefusedWithItsCause) {
  if (!FindChronyd()) TALVIK_PREREQUISITE_MISSING() << "chronyd not found (scripts/deps.sh test)";
  if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (util-linux) or openssl is missing";
  }
  std::ostringstream hosts;
  hosts << kServerAddress << " " << kServerName << "\n";
  const TCommandResult r =
      RunWithPrivateResolver("files", "NtsReportChild.*", kChildMarker, hosts.str());
  if (r.Output.find("NtsReportChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-NTS-REPORT-RAN"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("[       OK ] NtsReportChild.AuthenticatedOrRefusedWithItsCause"),
            std::string::npos)
      << r.Output;
}

}  // namespace
}  // namespace talvik::test
