// Each failure of the Internet command says its cause, in the status
// labels' tool tips and accessible descriptions, naming the server as the
// user gave it and the address asked; the labels' own texts stay the
// command's. Against the suite's time servers: a scripted one on loopback
// (every name taken for it), and a private network where names are unknown
// and no route leads anywhere.
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/FormMain.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/RedirectedUdp.h"
#include "tests/support/ScriptedNtpServer.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

const char kNoServer[] = "ECHEC acces au serveur SNTP";
const char kNotSet[] = "ECHEC de la mise a l'heure ";
const char kBefore[] = "avant";

// Chooses `host` in the server box, runs the command and waits for its end.
void RunCommand(WindowFixture& f, const QString& host) {
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  servers->addItem(host);
  servers->setCurrentIndex(servers->count() - 1);
  f.Control<QPushButton>("BpMiseHeureSNTP")->click();
  ASSERT_TRUE(f.FinishInternetCommand());
}

// Both status labels show `status` and carry `cause` as their description,
// and in their tool tips.
void ExpectCause(WindowFixture& f, const QString& status, const QString& cause) {
  for (const char* name : {"LabelSntp", "LabelAuto"}) {
    SCOPED_TRACE(name);
    const QLabel* label = f.Control<QLabel>(name);
    EXPECT_EQ(label->text().toStdString(), status.toStdString());
    EXPECT_EQ(label->accessibleDescription().toStdString(), cause.toStdString());
    EXPECT_TRUE(label->toolTip().endsWith(cause)) << label->toolTip().toStdString();
  }
}

QString U(const char* text) { return QString::fromUtf8(text); }

struct CauseRow {
  const char* Name;
  TAnswer Answer;
  const char* Cause;  // after "ntp.exemple.fr (adresse 127.0.0.1)"'s sentence start
};

// "ntp.exemple.fr", as the user typed it, is asked at 127.0.0.1, where the
// scripted server answers as each row says.
TEST(SntpFailureTest, EachFailureSaysItsCauseNamingTheServerAndTheAddress) {
  const char kServer[] = "ntp.exemple.fr (adresse 127.0.0.1)";
  const CauseRow rows[] = {
      {"silent", {.Reply = false}, "Le serveur %1 n'a pas répondu en 0,4 s"},
      {"late: answers after the time-out", {.Delay = 1500ms}, "Le serveur %1 n'a pas répondu en 0,4 s"},
      {"leap indicator 3",
       {.Plan = {.Leap = 3}},
       "Réponse du serveur %1 refusée\u00a0: son horloge n'est pas synchronisée (indicateur de "
       "saut 3)"},
      {"stratum 0",
       {.Plan = {.Stratum = 0}},
       "Réponse du serveur %1 refusée\u00a0: strate 0 (serveur sans source, ou qui refuse de "
       "répondre)"},
      {"stratum 16",
       {.Plan = {.Stratum = 16}},
       "Réponse du serveur %1 refusée\u00a0: strate 16, au-delà de 15 (serveur sans source "
       "valable)"},
      {"no transmit time",
       {.Plan = {.ZeroTransmit = true}},
       "Réponse du serveur %1 refusée\u00a0: elle ne porte pas d'heure d'émission"},
      {"too short", {.Plan = {.Size = 47}}, "La réponse du serveur %1 est trop courte (moins de 48 octets)"},
      {"a client's packet sent back",
       {.Plan = {.Mode = 3}},
       "Réponse du serveur %1 refusée\u00a0: ce n'est pas la réponse d'un serveur (mode 3 au lieu "
       "de 4)"},
      {"no receive time",
       {.Plan = {.Receive = TNtpStamp{}}},
       "Réponse du serveur %1 refusée\u00a0: elle ne porte pas d'heure de réception"},
      {"transmitted an hour before it received",
       {.Plan = {.ReceiveAfterSeconds = 3610, .TransmitAfterSeconds = 10}},
       "Réponse du serveur %1 refusée\u00a0: son heure d'émission précède son heure de "
       "réception"},
      {"held longer than the whole trip",
       {.Plan = {.ReceiveAfterSeconds = 10, .TransmitAfterSeconds = 70}},
       "Réponse du serveur %1 refusée\u00a0: le serveur dit avoir gardé la demande plus longtemps "
       "que n'a duré tout l'échange"},
  };
  for (const CauseRow& r : rows) {
    SCOPED_TRACE(r.Name);
    ScriptedNtpServer server;
    server.Push(r.Answer);
    WindowFixture f;
    TFormMain& w = f.Create(std::make_unique<RedirectedUdp>(server.Port()));
    w.IdSNTP1.ReceiveTimeout = 400ms;
    RunCommand(f, QStringLiteral(" ntp.exemple.fr "));
    // The label's own text is the command's; the cause is in the tool tip.
    ExpectCause(f, U(kNoServer), U(r.Cause).arg(U(kServer)));
    EXPECT_TRUE(f.Dialogs.Boxes.empty());
    EXPECT_TRUE(f.Clock.Writes().empty());
  }
}

// Without the right to set the clock, the report still says how far the
// clock was off, that it was not corrected, and why.
TEST(SntpFailureTest, WithoutTheRightTheReportSaysHowFarOffAndWhyNotCorrected) {
  ScriptedNtpServer server;
  server.Push({.Plan = {.ReceiveAfterSeconds = 42, .TransmitAfterSeconds = 42}});
  WindowFixture f;
  f.Clock.SetRefuse(true, TClockRefusal::NoRight);
  f.Create(std::make_unique<RedirectedUdp>(server.Port()));
  RunCommand(f, QStringLiteral("ntp.exemple.fr"));
  const QString cause = f.Control<QLabel>("LabelSntp")->accessibleDescription();
  ExpectCause(f, U(kNotSet), cause);
  // 42 s, less the little the exchange took.
  EXPECT_TRUE(cause.startsWith(U("L'horloge retardait de 41,9")) ||
              cause.startsWith(U("L'horloge retardait de 42,0")))
      << cause.toStdString();
  EXPECT_TRUE(cause.endsWith(
      U(" s (serveur ntp.exemple.fr) et n'a pas été corrigée\u00a0: ce compte n'a pas le droit de "
        "mettre l'horloge à l'heure")))
      << cause.toStdString();

  // A clock that refuses for another reason says so.
  server.Push({});
  f.Clock.SetRefuse(true, TClockRefusal::Other);
  f.Control<QPushButton>("BpMiseHeureSNTP")->click();
  ASSERT_TRUE(f.FinishInternetCommand());
  EXPECT_TRUE(f.Control<QLabel>("LabelSntp")
                  ->accessibleDescription()
                  .endsWith(U("et n'a pas été corrigée\u00a0: le système a refusé l'heure demandée")))
      << f.Control<QLabel>("LabelSntp")->accessibleDescription().toStdString();
}

// --- Names and routes, in a network of the test's own ---

constexpr char kChildMarker[] = "TALVIK_SNTP_FAILURE_CHILD";
constexpr char kUnknownHost[] = "talvik-inconnu.invalid";
// TEST-NET-1: no route leads there from a network that is only a loopback.
constexpr char kUnreachable[] = "192.0.2.1";

void RunNetworkCases() {
  struct Row {
    const char* Name;
    const char* Host;
    const char* Cause;
    std::string Box;
  } rows[] = {
      {"the name unknown", kUnknownHost,
       "Nom de serveur inconnu\u00a0: talvik-inconnu.invalid (Hôte non trouvé.)",
       "Erreur de socket n° " + std::to_string(EAI_NONAME) + "\nHôte non trouvé."},
      {"the network unreachable", kUnreachable,
       "Réseau inaccessible\u00a0: aucune route vers le serveur 192.0.2.1",
       "Erreur de socket n° " + std::to_string(ENETUNREACH) + "\nRéseau inaccessible."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    WindowFixture f;
    f.Create(std::make_unique<PosixUdpTransport>());
    f.Control<QLabel>("LabelSntp")->setText(QString::fromLatin1(kBefore));
    f.Control<QLabel>("LabelAuto")->setText(QString::fromLatin1(kBefore));
    RunCommand(f, QString::fromLatin1(r.Host));
    ExpectCause(f, QString::fromLatin1(kBefore), U(r.Cause));
    // The error box names the server too, after its own text.
    ASSERT_EQ(f.Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(f.Dialogs.Boxes[0].Text, r.Box + "\nServeur\u00a0: " + r.Host);
  }
  std::printf("CHILD-SNTP-FAILURE-RAN\n");
}

[[maybe_unused]] const bool kChild = RegisterChildTest(
    "SntpFailureChild", "NameUnknownAndNetworkUnreachable", kChildMarker, [] {
      const char* parentNs = std::getenv(kParentNetNsVariable);
      ASSERT_TRUE(parentNs != nullptr && NetNamespaceId() != parentNs)
          << "still in the machine's network namespace: no name is looked up here";
      ASSERT_TRUE(BringLoopbackUp()) << "the namespace's loopback stays down";
      RunNetworkCases();
    });

TEST(SntpFailureNetworkTest, NameUnknownAndNetworkUnreachable) {
  if (access("/usr/bin/unshare", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (package util-linux) is missing";
  }
  const TCommandResult r = RunWithPrivateResolver("files", "SntpFailureChild.*", kChildMarker);
  if (r.Output.find("SntpFailureChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-SNTP-FAILURE-RAN"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik::test
