#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "app/ChronyFeedView.h"
#include "app/FormMain.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(ChronyFeedHintTest, FindsTheGpsSourceInChronycsLines) {
  const std::string csv =
      "^,-,192.0.2.1,2,6,377,12,0.001234,0.001300,0.020000\n"
      "#,*,GPS,0,4,377,3,0.120456,0.120500,0.200000\n";
  const std::optional<TChronySource> gps = FindChronySource(csv);
  ASSERT_TRUE(gps);
  EXPECT_EQ(gps->State, '*');
  EXPECT_DOUBLE_EQ(gps->LastOffset, 0.120456);
  EXPECT_FALSE(FindChronySource("^,*,192.0.2.1,2,6,377,12,0.001,0.001,0.02\n"));
  EXPECT_FALSE(FindChronySource("506 Cannot talk to daemon\n"));
}

struct HintCase {
  const char* Name;
  TChronyFeedState Feed;
  TChronydAnswer Chronyd;
  std::optional<TChronySource> Source;
  const char* Hint;
};

TEST(ChronyFeedHintTest, SaysWhetherChronydTakesTheTimeAndWhyNot) {
  const HintCase cases[] = {
      {"Selected", TChronyFeedState::Sent, TChronydAnswer::Running, TChronySource{'*', 0.1204},
       "chronyd reçoit l'heure du GPS et la suit (source choisie), dernier écart +0,120 s."},
      {"NotSelected", TChronyFeedState::Sent, TChronydAnswer::Running, TChronySource{'?', -0.0504},
       "chronyd reçoit l'heure du GPS sans la suivre (source non choisie), dernier écart -0,050 "
       "s."},
      {"SentChronycSilent", TChronyFeedState::Sent, TChronydAnswer::Unknown, std::nullopt,
       "chronyd reçoit l'heure du GPS."},
      {"NoRight", TChronyFeedState::Refused, TChronydAnswer::Running, TChronySource{'?', 0},
       "chronyd ne reçoit pas l'heure du GPS\u00a0: ce compte n'a pas le droit de la lui envoyer "
       "(groupe talvik-time)."},
      {"NotRunning", TChronyFeedState::NoSocket, TChronydAnswer::NotRunning, std::nullopt,
       "chronyd ne reçoit pas l'heure du GPS\u00a0: chronyd n'est pas en marche."},
      {"NotSetUp", TChronyFeedState::NoSocket, TChronydAnswer::Running, std::nullopt,
       "chronyd ne reçoit pas l'heure du GPS\u00a0: chronyd n'est pas réglé pour la recevoir "
       "(talvik-time-chrony enable)."},
      {"NoChronyc", TChronyFeedState::NoSocket, TChronydAnswer::Unknown, std::nullopt,
       "chronyd ne reçoit pas l'heure du GPS\u00a0: chronyd n'est pas réglé pour la recevoir "
       "(talvik-time-chrony enable)."},
      {"NoFixYetNotRunning", TChronyFeedState::Idle, TChronydAnswer::NotRunning, std::nullopt,
       "chronyd ne reçoit pas l'heure du GPS\u00a0: chronyd n'est pas en marche."},
      {"NoFixYet", TChronyFeedState::Idle, TChronydAnswer::Running, TChronySource{'?', 0},
       "chronyd ne reçoit pas l'heure du GPS\u00a0: pas encore de position valide."},
      {"SendFails", TChronyFeedState::Failed, TChronydAnswer::Running, TChronySource{'?', 0},
       "chronyd ne reçoit pas l'heure du GPS\u00a0: l'envoi a échoué."},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ChronyFeedHint(c.Feed, c.Chronyd, c.Source).toStdString(), c.Hint);
  }
}

// A Unix datagram socket standing where chronyd makes its own.
class SocketStandIn {
 public:
  explicit SocketStandIn(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~SocketStandIn() { close(fd_); }
  bool Bound() const { return bound_; }
  int Taken() {
    char buffer[64];
    int n = 0;
    while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++n;
    return n;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// A chronyc of the test's own: prints `output`, ends with `status`, and
// notes each run in `runs`.
std::string FakeChronyc(const std::string& dir, const std::string& output, int status) {
  const std::string path = dir + "/chronyc";
  std::ofstream(path) << "#!/bin/sh\necho run >>" << dir << "/runs\nprintf '%s\\n' '" << output
                      << "'\nexit " << status << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

int Runs(const std::string& dir) {
  std::ifstream in(dir + "/runs");
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// The cycles of a receiver 100 ms late, one a second from 12:00:00.
TNmeaFrame Rmc(int second) {
  char text[96];
  std::snprintf(text, sizeof text, "$GPRMC,1200%02d,A,4807.038,N,01131.000,E,0,0,140326,,", second);
  TNmeaFrame f;
  f.Kind = TNmeaSentence::GPRMC;
  f.Data = text;
  f.ArrivedSteady = steady_clock::time_point{seconds(second) + 100ms};
  f.ArrivedSystem = system_clock::now();
  return f;
}

bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20'000); }

// chronyc asked at once when the link opens, then at its pace, only while
// the link is open; the hint follows the feed and chronyc's answer.
TEST(ChronyFeedViewTest, AsksChronycWhileOpenAndTellsWhatItSays) {
  const ScratchDir dir;
  const std::string socket = dir.Path() + "/gps.sock";
  TChronyFeedView view(QString::fromStdString(
                           FakeChronyc(dir.Path(), "#,*,GPS,0,4,377,3,-0.101000,-0.101000,0.2", 0)),
                       {}, socket);
  view.SetInterval(300ms);
  QStringList told;
  view.OnHintChanged = [&](const QString& hint) { told << hint; };
  EXPECT_TRUE(view.Hint().isEmpty());

  view.LinkOpened(9600);
  ASSERT_TRUE(WaitFor([&] { return Runs(dir.Path()) >= 1; }));
  // No socket yet: chronyd answers, so it is not set up for the receiver.
  view.Sentence(Rmc(0));
  view.Sentence(Rmc(1));
  EXPECT_EQ(view.Feed().State(), TChronyFeedState::NoSocket);
  ASSERT_TRUE(WaitFor([&] { return view.Hint().contains(QStringLiteral("pas réglé")); }))
      << view.Hint().toStdString();

  SocketStandIn chronyd(socket);
  ASSERT_TRUE(chronyd.Bound());
  view.Sentence(Rmc(2));
  EXPECT_EQ(chronyd.Taken(), 1);
  ASSERT_TRUE(WaitFor([&] { return view.Hint().contains(QStringLiteral("source choisie")); }));
  EXPECT_EQ(view.Hint().toStdString(),
            "chronyd reçoit l'heure du GPS et la suit (source choisie), dernier écart -0,101 s.");
  ASSERT_TRUE(WaitFor([&] { return Runs(dir.Path()) >= 3; }));

  view.LinkClosed();
  EXPECT_TRUE(view.Hint().isEmpty());
  EXPECT_TRUE(told.last().isEmpty());
  QTest::qWait(200);
  const int runs = Runs(dir.Path());
  QTest::qWait(900);
  EXPECT_EQ(Runs(dir.Path()), runs) << "chronyc asked while the link is closed";
  view.Sentence(Rmc(3));
  EXPECT_EQ(chronyd.Taken(), 0);

  // Opened again at once: no new question within the pace, the last answer
  // told meanwhile.
  view.SetInterval(10s);
  view.LinkOpened(9600);
  view.LinkClosed();
  view.LinkOpened(9600);
  QTest::qWait(300);
  EXPECT_EQ(Runs(dir.Path()), runs);
  EXPECT_TRUE(view.Hint().startsWith(QStringLiteral("chronyd ne reçoit pas")))
      << view.Hint().toStdString();
}

// Nobody on chronyd's command port: chronyc says so.
TEST(ChronyFeedViewTest, ChronydNotRunning) {
  const ScratchDir dir;
  TChronyFeedView view(
      QString::fromStdString(FakeChronyc(dir.Path(), "506 Cannot talk to daemon", 1)), {},
      dir.Path() + "/gps.sock");
  view.LinkOpened(4800);
  ASSERT_TRUE(WaitFor([&] { return view.Hint().contains(QStringLiteral("pas en marche")); }))
      << view.Hint().toStdString();
  // No chronyc at all: nothing is known of chronyd.
  TChronyFeedView without(QStringLiteral("/nonexistent/chronyc"), {}, dir.Path() + "/gps.sock");
  without.LinkOpened(4800);
  QTest::qWait(200);
  EXPECT_TRUE(without.Hint().contains(QStringLiteral("pas encore de position valide")))
      << without.Hint().toStdString();
}

// The window: the GPS button's tool tip and accessible description while
// the link is open, and neither once it closes.
TEST(ChronyFeedViewTest, GpsButtonTellsIt) {
  const ScratchDir dir;
  const ScopedEnv chronyc("TALVIK_CHRONYC",
                          FakeChronyc(dir.Path(), "#,?,GPS,0,4,1,3,0.250000,0.250000,0.2", 0));
  GpsPageFixture f;
  f.W.ChronySocket = dir.Path() + "/gps.sock";
  SocketStandIn chronyd(f.W.ChronySocket);
  ASSERT_TRUE(chronyd.Bound());
  f.Create();
  auto* button = f.Control<QToolButton>("BpGPS");
  button->click();
  ASSERT_TRUE(f.WaitUntil([&] { return GpsNmea->Actif(); }));
  const std::string rmc = "$GPRMC,120000,A,4807.038,N,01131.000,E,0,0,140326,,";
  ASSERT_TRUE(f.Handle({rmc}));
  // The next cycle after a silence: 4800 baud leaves the line quiet for
  // most of the second.
  QTest::qWait(600);
  ASSERT_TRUE(f.Handle({"$GPRMC,120001,A,4807.038,N,01131.000,E,0,0,140326,,"}));
  const QString expected = QStringLiteral(
      "chronyd reçoit l'heure du GPS sans la suivre (source non choisie), dernier écart +0,250 s.");
  ASSERT_TRUE(f.WaitUntil([&] { return button->toolTip().contains(expected); }))
      << button->toolTip().toStdString();
  EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Activer acces au gps pour le locator ")))
      << button->toolTip().toStdString();
  EXPECT_TRUE(button->accessibleDescription().contains(expected))
      << button->accessibleDescription().toStdString();
  EXPECT_GE(chronyd.Taken(), 1);
  button->click();
  ASSERT_TRUE(f.WaitUntil([&] { return !GpsNmea->Actif(); }));
  EXPECT_FALSE(button->toolTip().contains(QStringLiteral("chronyd")))
      << button->toolTip().toStdString();
  EXPECT_FALSE(button->accessibleDescription().contains(QStringLiteral("chronyd")));
}

}  // namespace
}  // namespace talvik::test
