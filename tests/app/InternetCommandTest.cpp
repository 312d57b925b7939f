// The Internet command while a time server takes its time: the window goes
// on, shows that it is busy, and lets no second command start.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "gps/GpsNmea.h"
#include "tests/support/RedirectedUdp.h"
#include "tests/support/ScriptedNtpServer.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

// Long enough that only the test, or the window's closing, ends an
// exchange with a silent server.
constexpr auto kSilentForever = std::chrono::minutes(10);

const char kNoServer[] = "ECHEC acces au serveur SNTP";
const char kNotSet[] = "ECHEC de la mise a l'heure ";

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// The window over fakes with the link on a pseudo-terminal, its SNTP socket
// the program's own, talking to `server`.
TFormMain& CreateOver(GpsPageFixture& f, const ScriptedNtpServer& server,
                      std::shared_ptr<std::atomic<int>> lookups = nullptr) {
  TFormMain& w = f.Create(std::make_unique<RedirectedUdp>(server.Port(), std::move(lookups)));
  f.Control<QLabel>("LabelSntp")->setText(QStringLiteral("avant"));
  f.Control<QLabel>("LabelAuto")->setText(QStringLiteral("avant aussi"));
  return w;
}

QPushButton* SntpButton(GpsPageFixture& f) { return f.Control<QPushButton>("BpMiseHeureSNTP"); }

// What the window shows while the command waits: that it is busy.
void ExpectBusy(GpsPageFixture& f) {
  EXPECT_TRUE(f.Window().InternetCommandRunning());
  EXPECT_FALSE(SntpButton(f)->isEnabled());
  EXPECT_EQ(f.Window().cursor().shape(), Qt::BusyCursor);
}

void ExpectLabelsAsBefore(GpsPageFixture& f) {
  EXPECT_EQ(f.Text("LabelSntp").toStdString(), "avant");
  EXPECT_EQ(f.Text("LabelAuto").toStdString(), "avant aussi");
}

void ExpectIdleLook(GpsPageFixture& f) { EXPECT_EQ(f.Window().cursor().shape(), Qt::ArrowCursor); }

// A datagram after everything the window sent: once the server has seen it,
// it has seen all of theirs, so that their number is known.
std::size_t RequestsBeforeMarker(ScriptedNtpServer& server) {
  PosixUdpTransport marker;
  const std::uint8_t bytes[] = {0xEE};
  marker.Send(marker.Resolve("127.0.0.1", server.Port()), bytes);
  for (std::size_t seen = 1;; ++seen) {
    if (!server.WaitSeen(seen, kPatience)) return 1'000;
    const auto requests = server.Requests();
    if (requests.back() == std::vector<std::uint8_t>{0xEE}) return requests.size() - 1;
  }
}

// Everything a user can do while the server stays silent: the window paints
// and switches pages, shows that it is busy, and starts no second exchange
// however asked; then the user closes it, mid-exchange, and it goes at once
// (its wait is cancelled, not sat out) without a box.
TEST(InternetCommandTest, WhileASilentServerWaitsTheWindowAnswersAndStartsNoSecondExchange) {
  ScriptedNtpServer server;  // no script: it never answers
  GpsPageFixture f;
  TFormMain& w = CreateOver(f, server);
  w.IdSNTP1.ReceiveTimeout = kSilentForever;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  SntpButton(f)->click();
  ASSERT_TRUE(server.WaitSeen(1, kPatience));
  ExpectBusy(f);
  ExpectLabelsAsBefore(f);

  {
    SCOPED_TRACE("the page switches when its tab is clicked, and paints");
    auto* pages = f.Control<QTabWidget>("PageControl1");
    PaintCounter paints(pages->widget(1));
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_TRUE(pages->widget(1)->isVisible());
    EXPECT_TRUE(GpsPageFixture::WaitUntil([&] { return paints.Paints > 0; }));
  }

  const std::pair<const char*, std::function<void()>> secondCommands[] = {
      {"a click on the button", [&] { QTest::mouseClick(SntpButton(f), Qt::LeftButton); }},
      {"the command's handler", [&] { w.BpMiseHeureSNTPClick(); }},
      {"Par Internet chosen", [&] { f.Control<QRadioButton>("RadioButtonSNTP")->click(); }},
      {"a tick of the automatic mode", [&] { w.TimerAuto.OnTimer(); }},
      {"Par Internet chosen from the keyboard",
       [&] {
         f.Control<QRadioButton>("RadioButtonOff")->click();
         f.Control<QRadioButton>("RadioButtonOff")->setFocus();
         QTest::keyClick(f.Control<QRadioButton>("RadioButtonOff"), Qt::Key_Down);
         ASSERT_TRUE(f.Control<QRadioButton>("RadioButtonSNTP")->isChecked());
       }},
  };
  for (const auto& [name, command] : secondCommands) {
    SCOPED_TRACE(name);
    command();
    QCoreApplication::processEvents();
    ExpectBusy(f);
    ExpectLabelsAsBefore(f);
  }
  // The choice of the mode still took effect: the ticks run.
  EXPECT_TRUE(w.TimerAuto.Running());

  f.W.Window.reset();
  EXPECT_EQ(RequestsBeforeMarker(server), 1u);
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
  // The window went before the clock was touched.
  EXPECT_TRUE(f.W.Clock.Writes().empty());
}

struct LabelRow {
  const char* Name;
  std::vector<TReplyPlan> Answers;  // each held until the test lets it go
  std::size_t WritesAfterFirst;     // clock writes once the first answer came (SyncTime's)
  std::size_t Writes;
  const char* Status;  // nullptr: the clock set ("Mise a l'heure a " and the time)
  const char* Box;     // nullptr: no box
};

// The labels change once, when the command gives its result: the failure
// to reach the server after the first exchange, or the setting's result
// after the second; an error leaves them as they were and is shown in a
// box, once the window no longer looks busy.
TEST(InternetCommandTest, TheLabelsChangeOnceTheCommandHasItsResult) {
  const TReplyPlan good{};
  const TReplyPlan unusable{.Stratum = 0};
  const TReplyPlan oversized{.Size = 60};
  const LabelRow rows[] = {
      {"both answers usable", {good, good}, 1, 2, nullptr, nullptr},
      {"first answer unusable", {unusable}, 0, 0, kNoServer, nullptr},
      {"second answer unusable", {good, unusable}, 1, 1, kNotSet, nullptr},
      {"second answer too long: a socket error",
       {good, oversized},
       1,
       1,
       nullptr,
       "Message trop long."},
  };
  for (const LabelRow& r : rows) {
    SCOPED_TRACE(r.Name);
    ScriptedNtpServer server;
    for (const TReplyPlan& plan : r.Answers) server.Push({.Plan = plan, .Held = true});
    GpsPageFixture f;
    CreateOver(f, server);
    // What the window showed as the error box came up.
    struct AtBox {
      bool Busy = true;
      bool Running = false;
      QString Sntp, Auto;
    } atBox;
    f.W.Dialogs.WhileError = [&] {
      atBox = AtBox{f.Window().cursor().shape() == Qt::BusyCursor,
                    f.Window().InternetCommandRunning(), f.Text("LabelSntp"), f.Text("LabelAuto")};
    };

    SntpButton(f)->click();
    for (std::size_t i = 0; i < r.Answers.size(); ++i) {
      SCOPED_TRACE("answer " + std::to_string(i + 1));
      ASSERT_TRUE(server.WaitSeen(i + 1, kPatience));
      // The second request follows the first setting.
      EXPECT_EQ(f.W.Clock.Writes().size(), i == 0 ? 0u : r.WritesAfterFirst);
      ExpectBusy(f);
      ExpectLabelsAsBefore(f);
      server.Release();
    }
    ASSERT_TRUE(f.W.FinishInternetCommand());
    ExpectIdleLook(f);
    EXPECT_TRUE(SntpButton(f)->isEnabled());
    EXPECT_EQ(f.W.Clock.Writes().size(), r.Writes);
    if (r.Box != nullptr) {
      ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
      EXPECT_NE(f.W.Dialogs.Boxes[0].Text.find(r.Box), std::string::npos);
      EXPECT_FALSE(atBox.Busy);
      EXPECT_TRUE(atBox.Running);
      EXPECT_EQ(atBox.Sntp.toStdString(), "avant");
      EXPECT_EQ(atBox.Auto.toStdString(), "avant aussi");
      ExpectLabelsAsBefore(f);
      continue;
    }
    EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
    const QString status = f.Text("LabelSntp");
    if (r.Status != nullptr) {
      EXPECT_EQ(status.toStdString(), r.Status);
    } else {
      EXPECT_TRUE(status.startsWith(QStringLiteral("Mise a l'heure a "))) << status.toStdString();
    }
    EXPECT_EQ(f.Text("LabelAuto").toStdString(), status.toStdString());
  }
}

// Offline, the automatic mode's ticks keep coming while the error box is
// open: none of them adds a box, or even an exchange. The tick after the
// box has closed runs the command again.
TEST(InternetCommandTest, AnErrorOfTheAutomaticModeOpensOneBoxWhateverTheTicks) {
  auto asked = std::make_shared<std::vector<std::string>>();
  GpsPageFixture f;
  TFormMain& w = f.Create(std::make_unique<UnknownHostUdp>(asked));
  int depth = 0;
  f.W.Dialogs.WhileError = [&] {
    if (++depth == 1) {
      for (int tick = 0; tick < 3; ++tick) {
        w.TimerAuto.OnTimer();
        QCoreApplication::processEvents();
      }
    }
    --depth;
  };

  f.Control<QRadioButton>("RadioButtonSNTP")->click();
  ASSERT_TRUE(f.W.FinishInternetCommand());
  EXPECT_EQ(f.W.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(asked->size(), 1u);

  w.TimerAuto.OnTimer();
  ASSERT_TRUE(f.W.FinishInternetCommand());
  EXPECT_EQ(f.W.Dialogs.Boxes.size(), 2u);
  EXPECT_EQ(asked->size(), 2u);
  for (const auto& box : f.W.Dialogs.Boxes)
    EXPECT_NE(box.Text.find("Hôte non trouvé."), std::string::npos);
}

// A fix, and a position of the same day to set the clock from.
const std::vector<std::string> kFix{
    "$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,150126,003.1,W"};
const std::vector<std::string> kPosition{
    "$GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"};

void ClickGps(GpsPageFixture& f) { f.Control<QToolButton>("BpGPS")->click(); }

struct LinkRow {
  const char* Name;
  bool LinkOpenBefore;  // the command then comes from the mode's choice: the button is disabled
  std::vector<std::function<void(GpsPageFixture&)>> Meanwhile;
  bool Connected;  // what the connection state says from the start of the exchange
  bool EnabledAfter;
};

// The GPS page meanwhile: its link opens and closes, which offers the
// Internet button or not, and it sets the clock itself. Once the exchange
// has ended the button shows what the link and the connection state said
// last, not what it showed before.
TEST(InternetCommandTest, AtTheEndTheButtonShowsWhatTheLinkAndTheConnectionSay) {
  const auto open = [](GpsPageFixture& f) {
    ClickGps(f);
    ASSERT_TRUE(GpsNmea->Actif());
  };
  const auto close = [](GpsPageFixture& f) {
    ClickGps(f);
    ASSERT_FALSE(GpsNmea->Actif());
  };
  const auto setFromGps = [](GpsPageFixture& f) {
    ASSERT_TRUE(f.Handle(kFix));
    f.Control<QPushButton>("BpMiseHeureGPS")->click();
    ASSERT_TRUE(f.Handle(kPosition));
    EXPECT_EQ(f.W.Clock.Writes().size(), 1u);
    EXPECT_TRUE(f.Text("LabelMiseHeureGPS").startsWith(QStringLiteral("Mise a l'heure a ")));
  };
  const LinkRow rows[] = {
      {"link opened meanwhile", false, {open}, true, false},
      {"link opened and closed meanwhile", false, {open, close}, true, true},
      {"link opened and closed meanwhile, not connected", false, {open, close}, false, false},
      {"Par Internet chosen with the link open, the link closed meanwhile",
       true,
       {close},
       true,
       true},
      {"the GPS page sets the clock meanwhile", false, {open, setFromGps, close}, true, true},
  };
  for (const LinkRow& r : rows) {
    SCOPED_TRACE(r.Name);
    ScriptedNtpServer server;
    server.Push({.Plan = {.Stratum = 0}, .Held = true});
    GpsPageFixture f;
    CreateOver(f, server);
    if (r.LinkOpenBefore) {
      ASSERT_NO_FATAL_FAILURE(open(f));
      ASSERT_FALSE(SntpButton(f)->isEnabled());
      f.Control<QRadioButton>("RadioButtonSNTP")->click();
    } else {
      SntpButton(f)->click();
    }
    ASSERT_TRUE(server.WaitSeen(1, kPatience));
    f.W.Connection.Answer = r.Connected;
    for (const auto& step : r.Meanwhile) {
      ASSERT_NO_FATAL_FAILURE(step(f));
      ExpectBusy(f);
    }
    server.Release();
    ASSERT_TRUE(f.W.FinishInternetCommand());
    EXPECT_EQ(f.Text("LabelSntp").toStdString(), kNoServer);
    EXPECT_EQ(SntpButton(f)->isEnabled(), r.EnabledAfter);
    ExpectIdleLook(f);
  }
}

// A keyboard user pressed the button: its focus stays on it all along, and
// the button is still there at the end.
TEST(InternetCommandTest, TheFocusStaysOnTheButton) {
  ScriptedNtpServer server;
  server.Push({.Plan = {.Stratum = 0}, .Held = true});
  GpsPageFixture f;
  TFormMain& w = CreateOver(f, server);
  QPushButton* button = SntpButton(f);
  button->setFocusPolicy(Qt::StrongFocus);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  button->setFocus();
  ASSERT_TRUE(button->hasFocus());

  QTest::keyClick(button, Qt::Key_Space);
  ASSERT_TRUE(server.WaitSeen(1, kPatience));
  EXPECT_TRUE(button->hasFocus());
  EXPECT_TRUE(f.Window().InternetCommandRunning());
  server.Release();
  ASSERT_TRUE(f.W.FinishInternetCommand());
  EXPECT_TRUE(button->hasFocus());
}

}  // namespace
}  // namespace talvik::test
