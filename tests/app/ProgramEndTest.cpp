#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <thread>

#include "app/FormMain.h"
#include "app/Program.h"
#include "gps/GpsNmea.h"
#include "tests/support/RedirectedUdp.h"
#include "tests/support/ReferenceSentences.h"
#include "tests/support/ScriptedNtpServer.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

// The connection state asked by the stop event's handler: it looks at the
// window as the handler left it, at that very moment.
class WatchingConnectionState : public IConnectionState {
 public:
  bool Connected() const override {
    ++Asked;
    if (FormMain != nullptr) {
      ++AskedWithWindow;
      const auto* gps = FormMain->findChild<QToolButton*>(QStringLiteral("BpGPS"));
      GpsShownReleased = gps != nullptr && !gps->isChecked();
    }
    return true;
  }
  mutable int Asked = 0;
  mutable int AskedWithWindow = 0;
  mutable bool GpsShownReleased = false;
};

struct Case {
  const char* Name;
  // Sentences written just before the window closes, whose hand-overs are
  // still queued on the user-interface thread when the event loop ends.
  bool SentencesQueuedAtClose;
};

// The program's own order from the application object on, with the window
// closed by the user while the link is open: the stop event is raised while
// the window still exists and its handler runs against it (the GPS button
// shown released), hand-overs still queued are harmless, and the program
// ends without a fault (ASan watches the releases).
TEST(ProgramEndTest, WindowClosedWithTheLinkOpen) {
  for (const Case& c : {Case{"idle receiver", false}, Case{"sentences queued", true}}) {
    SCOPED_TRACE(c.Name);
    GpsReceiverFixture rx;
    FakeClock clock;
    FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
    WatchingConnectionState connection;
    FakeDialogs dialogs;
    TSteadyClock monotonic;
    auto requests = std::make_shared<int>(0);

    bool opened = false;
    int askedBeforeEnd = -1;
    QTimer::singleShot(0, [&] {
      ASSERT_NE(FormMain, nullptr);
      FormMain->findChild<QToolButton*>(QStringLiteral("BpGPS"))->click();
      opened = GpsNmea->Actif();
      if (c.SentencesQueuedAtClose) {
        std::string bytes;
        for (int i = 0; i < 20; ++i) bytes += NmeaSentence(kReferenceGga);
        rx.Pty.Write(bytes);
        // The reader posts them meanwhile; this thread handles none of them.
        std::this_thread::sleep_for(300ms);
      }
      askedBeforeEnd = connection.Asked;
      FormMain->close();
    });

    const int status =
        RunTalvikTime(*qApp, {{clock, zone, std::make_unique<SilentServerUdp>(requests), connection,
                               dialogs, monotonic, *GpsNmea},
                              rx.Sysfs.Table()});
    // Whatever is still queued runs now, with link and window gone.
    QCoreApplication::processEvents();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(GpsNmea, nullptr);
    EXPECT_EQ(FormMain, nullptr);
    // The stop event asked the connection state once more, with the window
    // there (the creation step asked before it became FormMain) and the GPS
    // button already shown released.
    EXPECT_EQ(connection.Asked, askedBeforeEnd + 1);
    EXPECT_EQ(connection.AskedWithWindow, 1);
    EXPECT_TRUE(connection.GpsShownReleased);
    for (const auto& box : dialogs.Boxes) ADD_FAILURE() << box.Kind << ": " << box.Text;

    // The next case, and the next test, need the program's link again.
    CreateGpsNmea();
    qApp->setStyleSheet(QString());
  }
}

// The user closes the window while the Internet command waits for a server
// that never answers: the program ends at once, the wait cancelled rather
// than sat out, without a box and without touching the clock.
TEST(ProgramEndTest, WindowClosedWhileAServerIsAsked) {
  ScriptedNtpServer server;  // no script: it never answers
  GpsReceiverFixture rx;
  FakeClock clock;
  FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
  FakeConnectionState connection;
  FakeDialogs dialogs;
  TSteadyClock monotonic;

  bool asked = false;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(FormMain, nullptr);
    // Only the window's closing can end this wait.
    FormMain->IdSNTP1.ReceiveTimeout = std::chrono::minutes(10);
    FormMain->findChild<QPushButton*>(QStringLiteral("BpMiseHeureSNTP"))->click();
    asked = server.WaitSeen(1, kPatience);
    FormMain->close();
  });

  const int status =
      RunTalvikTime(*qApp, {{clock, zone, std::make_unique<RedirectedUdp>(server.Port()),
                             connection, dialogs, monotonic, *GpsNmea},
                            rx.Sysfs.Table()});
  QCoreApplication::processEvents();

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(FormMain, nullptr);
  EXPECT_TRUE(clock.Writes().empty());
  for (const auto& box : dialogs.Boxes) ADD_FAILURE() << box.Kind << ": " << box.Text;

  CreateGpsNmea();
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace talvik::test
