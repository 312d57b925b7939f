// The window from the keyboard alone: the Tab order of each page, the keys
// that turn the pages from any control, and both clock settings made with
// key presses only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "gps/GpsNmea.h"
#include "support/LoopbackSntpServer.h"
#include "tests/support/RedirectedUdp.h"
#include "tests/support/ScriptedNtpServer.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

constexpr char kTabBar[] = "tab bar";

// The window shown and active, as when the user opens it: the keys go to
// its control with the focus.
void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The control with the focus, by name; the page control's tab bar has no
// name of the form's.
std::string FocusName() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return "nothing";
  if (qobject_cast<QTabBar*>(focus) != nullptr) return kTabBar;
  return focus->objectName().toStdString();
}

// One key press and release, as the keyboard sends them to the control
// with the focus (a shortcut of the window is tried first).
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no control has the focus";
  QTest::keyClick(focus, key, modifiers);
}

// Where Tab (or Shift+Tab) takes the focus from the tab bar, one press at a
// time, until it is back on the tab bar.
std::vector<std::string> TabCycle(bool backwards) {
  std::vector<std::string> seen;
  for (int i = 0; i < 12; ++i) {
    Press(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
          backwards ? Qt::ShiftModifier : Qt::NoModifier);
    seen.push_back(FocusName());
    if (seen.back() == kTabBar) break;
  }
  return seen;
}

std::vector<std::string> Reversed(std::vector<std::string> order) {
  // The tab bar closes the cycle both ways.
  order.pop_back();
  std::reverse(order.begin(), order.end());
  order.push_back(kTabBar);
  return order;
}

TEST(KeyboardTest, TabReachesEveryControlOfEachPageInReadingOrder) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  // As after a fix: the GPS command's button is offered.
  f.Control<QPushButton>("BpMiseHeureGPS")->setEnabled(true);
  auto* pages = f.Control<QTabWidget>("PageControl1");
  EXPECT_EQ(FocusName(), kTabBar) << "the window opens with the focus on its tab bar";

  struct Row {
    int Page;
    std::vector<std::string> Order;
  };
  const Row rows[] = {
      {0, {"ComboBoxSntp", "BpMiseHeureSNTP", kTabBar}},
      {1, {"ComboBoxGPS", "BpGPS", "BpMiseHeureGPS", kTabBar}},
      // Of the mode group, the checked button only: the arrows move inside
      // the group.
      {2, {"RadioButtonOff", "EditTimer", kTabBar}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(pages->tabText(r.Page).toStdString());
    pages->setCurrentIndex(r.Page);
    pages->tabBar()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(TabCycle(false), r.Order);
    EXPECT_EQ(TabCycle(true), Reversed(r.Order));
  }
}

TEST(KeyboardTest, TheTabBarTakesTheFocusAndItsArrowsTurnThePages) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  auto* pages = f.Control<QTabWidget>("PageControl1");
  f.Control<QComboBox>("ComboBoxSntp")->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(FocusName(), kTabBar);
  Press(Qt::Key_Right);
  EXPECT_EQ(pages->currentIndex(), 1);
  Press(Qt::Key_Right);
  EXPECT_EQ(pages->currentIndex(), 2);
  Press(Qt::Key_Left);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(FocusName(), kTabBar);
}

// The arrows move the choice inside the mode group, and choosing runs the
// mode's handler as a click does.
TEST(KeyboardTest, TheArrowsChooseTheModeInsideItsGroup) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  f.Control<QTabWidget>("PageControl1")->setCurrentIndex(2);
  f.Control<QRadioButton>("RadioButtonOff")->setFocus(Qt::TabFocusReason);

  Press(Qt::Key_Down);
  EXPECT_EQ(FocusName(), "RadioButtonSNTP");
  EXPECT_TRUE(f.Control<QRadioButton>("RadioButtonSNTP")->isChecked());
  EXPECT_TRUE(w.TimerAuto.Enabled());
  // Its first setting ran at once (the test's server never answers).
  EXPECT_TRUE(GpsPageFixture::WaitUntil([&] { return *f.SntpRequests >= 1; }));

  Press(Qt::Key_Up);
  EXPECT_EQ(FocusName(), "RadioButtonOff");
  EXPECT_TRUE(f.Control<QRadioButton>("RadioButtonOff")->isChecked());
  EXPECT_FALSE(w.TimerAuto.Enabled());
}

// From any control, the server box above all (whose own use of Page Down
// would pick another server), the four keys turn the pages and change
// nothing else.
TEST(KeyboardTest, TheFourPageKeysTurnThePagesFromAnyControl) {
  struct Key {
    const char* Name;
    Qt::Key Code;
    Qt::KeyboardModifiers Modifiers;
    int Step;
  };
  const Key keys[] = {
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, +1},
      {"Ctrl+Page Down", Qt::Key_PageDown, Qt::ControlModifier, +1},
      // As the X server sends it: the back-tab key with Shift.
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
      // As some other desktops send it.
      {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
      {"Ctrl+Page Up", Qt::Key_PageUp, Qt::ControlModifier, -1},
  };
  struct From {
    int Page;
    const char* Control;
  };
  const From froms[] = {
      {0, "ComboBoxSntp"},   {0, "BpMiseHeureSNTP"}, {1, "ComboBoxGPS"},
      {1, "BpGPS"},          {2, "RadioButtonOff"},  {2, "EditTimer"},
  };
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  auto* pages = f.Control<QTabWidget>("PageControl1");
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  for (const From& from : froms) {
    for (const Key& key : keys) {
      SCOPED_TRACE(std::string(key.Name) + " from " + from.Control);
      pages->setCurrentIndex(from.Page);
      f.Control<QWidget>(from.Control)->setFocus(Qt::TabFocusReason);
      ASSERT_EQ(FocusName(), from.Control);
      const int server = servers->currentIndex();
      const QString period = f.Control<QLineEdit>("EditTimer")->text();

      Press(key.Code, key.Modifiers);

      EXPECT_EQ(pages->currentIndex(), (from.Page + key.Step + 3) % 3);
      EXPECT_EQ(servers->currentIndex(), server);
      EXPECT_EQ(f.Control<QLineEdit>("EditTimer")->text(), period);
      EXPECT_TRUE(f.Control<QRadioButton>("RadioButtonOff")->isChecked());
      // The focus followed onto the page shown.
      EXPECT_TRUE(pages->currentWidget()->isAncestorOf(QApplication::focusWidget()))
          << FocusName();
    }
  }
  EXPECT_EQ(*f.SntpRequests, 0);
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// With the server list open, its keys are the list's: the page stays.
TEST(KeyboardTest, AnOpenListKeepsThePageKeys) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  servers->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Down, Qt::AltModifier);
  QWidget* list = QApplication::activePopupWidget();
  ASSERT_NE(list, nullptr) << "Alt+Down did not open the list";
  QTest::keyClick(list, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(f.Control<QTabWidget>("PageControl1")->currentIndex(), 0);
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// --- Each clock setting made with key presses alone. ---

// The time server listens on port 123 as time servers do: in a user and
// network namespace of the test's own (see FormMainTest).
constexpr char kInternetChildMarker[] = "TALVIK_KEYBOARD_INTERNET_CHILD";
constexpr char kServer[] = "127.0.0.78";

void SetTheClockFromTheInternetByKeys() {
  LoopbackSntpServer server(kServer, 3600.0, 0.0,
                            {LoopbackSntpServer::Reply::Good, LoopbackSntpServer::Reply::Good});
  ASSERT_TRUE(server.Running()) << server.Error();
  WindowFixture f;
  TFormMain& w = f.Create(std::make_unique<PosixUdpTransport>());
  // The test's server, last in the list.
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  servers->addItem(QString::fromLatin1(kServer));
  auto* status = f.Control<QLabel>("LabelSntp");
  const QString before = status->text();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));

  ASSERT_EQ(FocusName(), kTabBar);
  Press(Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "ComboBoxSntp");
  Press(Qt::Key_End);
  ASSERT_EQ(servers->currentText(), kServer);
  Press(Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "BpMiseHeureSNTP");
  Press(Qt::Key_Space);

  // The exchange may end after the key's release: wait for its result.
  ASSERT_TRUE(GpsPageFixture::WaitUntil([&] { return status->text() != before; }))
      << "no result shown";
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("Mise a l'heure a ")))
      << status->text().toStdString();
  EXPECT_EQ(f.Clock.Writes().size(), 2u);
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_TRUE(f.Dialogs.Boxes.empty());
}

[[maybe_unused]] const bool kInternetChild = RegisterChildTest(
    "KeyboardSntpChild", "SetTheClockFromTheInternetByKeys", kInternetChildMarker, [] {
      ASSERT_TRUE(BringLoopbackUp()) << "the namespace's loopback stays down";
      SetTheClockFromTheInternetByKeys();
      std::printf("CHILD-KEYBOARD-INTERNET-RAN\n");
    });

TEST(KeyboardSntpTest, TheInternetSettingIsMadeWithKeysAlone) {
  ExpectChildrenRunInPrivateNetwork("KeyboardSntpChild", kInternetChildMarker, "CHILD-KEYBOARD-INTERNET-RAN");
}

// The focus stays on the Internet button through its exchange: it does not
// jump to the next control and back, each jump a screen reader announces.
// The button meanwhile starts nothing, and says that the exchange runs.
TEST(KeyboardTest, TheFocusStaysPutThroughAnInternetExchange) {
  ScriptedNtpServer server;
  server.Push({.Held = true});
  server.Push({.Held = true});
  WindowFixture f;
  TFormMain& w = f.Create(std::make_unique<RedirectedUdp>(server.Port()));
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  auto* button = f.Control<QPushButton>("BpMiseHeureSNTP");
  button->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(FocusName(), "BpMiseHeureSNTP");

  std::vector<std::string> moves;
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        moves.push_back(now == nullptr ? "nothing" : now->objectName().toStdString());
      });
  Press(Qt::Key_Space);
  ASSERT_TRUE(server.WaitSeen(1, kPatience));
  ASSERT_TRUE(w.InternetCommandRunning());
  EXPECT_EQ(FocusName(), "BpMiseHeureSNTP");
  EXPECT_TRUE(button->accessibleDescription().startsWith(QStringLiteral("Mise à l'heure en cours")))
      << button->accessibleDescription().toStdString();
  // A second press meanwhile starts no second exchange.
  Press(Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_FALSE(server.WaitSeen(2, std::chrono::milliseconds(200)));
  server.Release();
  ASSERT_TRUE(f.FinishInternetCommand());
  server.Release();
  QObject::disconnect(watch);
  EXPECT_TRUE(moves.empty()) << "the focus went to " << moves.front();
  EXPECT_EQ(FocusName(), "BpMiseHeureSNTP");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->accessibleDescription().toStdString(),
            "Met l'horloge du PC à l'heure du serveur Internet choisi");
  EXPECT_EQ(f.Control<QPushButton>("BpMiseHeureGPS")->accessibleDescription().toStdString(),
            "Met l'horloge du PC à l'heure du récepteur GPS");
}

TEST(KeyboardTest, TheGpsSettingIsMadeWithKeysAlone) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(ShowActive(w));
  auto* pages = f.Control<QTabWidget>("PageControl1");
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");

  ASSERT_EQ(FocusName(), kTabBar);
  Press(Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(pages->currentIndex(), 1);
  ASSERT_EQ(FocusName(), kTabBar);
  Press(Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "ComboBoxGPS");
  Press(Qt::Key_Up);  // the first port: the receiver's
  ASSERT_EQ(ports->currentText(), "COM33");
  Press(Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "BpGPS");
  Press(Qt::Key_Space);
  ASSERT_TRUE(GpsNmea->Actif()) << "the space bar did not open the link";
  EXPECT_TRUE(f.Control<QToolButton>("BpGPS")->isChecked());

  ASSERT_TRUE(f.Handle({"$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,150626,003.1,W"}));
  Press(Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "BpMiseHeureGPS");
  Press(Qt::Key_Space);
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "en cours....");
  ASSERT_TRUE(f.Handle({"$GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"}));
  ASSERT_EQ(f.W.Clock.Writes().size(), 1u);
  EXPECT_EQ(f.W.Clock.Writes()[0], (TCalendarTime{2026, 6, 15, 12, 0, 1, 200}));
  EXPECT_TRUE(f.Text("LabelMiseHeureGPS").startsWith(QStringLiteral("Mise a l'heure a ")));

  // And the space bar closes the link again.
  f.Control<QToolButton>("BpGPS")->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Space);
  EXPECT_FALSE(GpsNmea->Actif());
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

}  // namespace
}  // namespace talvik::test
