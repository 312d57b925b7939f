#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "app/FormMain.h"
#include "app/Program.h"
#include "common/Errors.h"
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

// A time server's socket whose wait the test ends: Receive waits until
// Release, then raises the error of a datagram too long for its buffer.
class HeldUdp : public IUdpTransport {
 public:
  struct TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Waiting = false;
    bool Released = false;
    bool Raised = false;
  };
  explicit HeldUdp(std::shared_ptr<TState> state) : state_(std::move(state)) {}
  TUdpPeer Resolve(const std::string&, std::uint16_t port) override {
    return {htonl(INADDR_LOOPBACK), htons(port)};
  }
  void DiscardPending() override {}
  void Send(const TUdpPeer&, std::span<const std::uint8_t>) override {}
  std::optional<std::size_t> Receive(const TUdpPeer&, std::span<std::uint8_t>,
                                     std::chrono::milliseconds) override {
    std::unique_lock lock(state_->Mutex);
    state_->Waiting = true;
    state_->Changed.notify_all();
    state_->Changed.wait(lock, [&] { return state_->Released; });
    state_->Raised = true;
    state_->Changed.notify_all();
    throw ESocketError(EMSGSIZE, "Message trop long.");
  }
  void Cancel() override { Release(*state_); }

  static void Release(TState& state) {
    const std::lock_guard lock(state.Mutex);
    state.Released = true;
    state.Changed.notify_all();
  }
  static bool WaitFor(TState& state, bool TState::*flag) {
    std::unique_lock lock(state.Mutex);
    return state.Changed.wait_for(lock, kPatience, [&] { return state.*flag; });
  }

 private:
  std::shared_ptr<TState> state_;
};

// The user closes the window while the GPS link is open and an Internet
// command (the automatic mode's, the button being disabled) is ending with
// an error: the command's end comes while the link is released, after the
// window has gone. Nothing of it is shown, nor the start-up notice whose
// facts come as late, and the program ends.
TEST(ProgramEndTest, WindowClosedWithTheLinkOpenWhileAnInternetCommandEnds) {
  GpsReceiverFixture rx;
  FakeClock clock;
  FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
  FakeConnectionState connection;
  FakeDialogs dialogs;
  TSteadyClock monotonic;
  const auto held = std::make_shared<HeldUdp::TState>();

  std::function<void()> showNotice;
  bool opened = false;
  bool asked = false;
  bool raised = false;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(FormMain, nullptr);
    ASSERT_TRUE(showNotice);
    showNotice();  // shown: the window is there
    FormMain->findChild<QToolButton*>(QStringLiteral("BpGPS"))->click();
    opened = GpsNmea->Actif();
    FormMain->findChild<QRadioButton*>(QStringLiteral("RadioButtonSNTP"))->click();
    asked = HeldUdp::WaitFor(*held, &HeldUdp::TState::Waiting);
    FormMain->close();
    // The exchange ends now: its end is queued behind the window's closing.
    HeldUdp::Release(*held);
    raised = HeldUdp::WaitFor(*held, &HeldUdp::TState::Raised);
    std::this_thread::sleep_for(300ms);
    showNotice();  // not shown: the window is gone
  });

  const int status = RunTalvikTime(
      *qApp, {{clock, zone, std::make_unique<HeldUdp>(held), connection, dialogs, monotonic,
               *GpsNmea},
              rx.Sysfs.Table(),
              [] { return std::string("Avis"); },
              [&](QObject*, std::function<void()> show) { showNotice = std::move(show); }});
  QCoreApplication::processEvents();

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(raised);
  EXPECT_EQ(FormMain, nullptr);
  ASSERT_FALSE(dialogs.Boxes.empty());
  EXPECT_EQ(dialogs.Boxes[0].Text, "Avis");
  for (std::size_t i = 1; i < dialogs.Boxes.size(); ++i)
    ADD_FAILURE() << dialogs.Boxes[i].Kind << ": " << dialogs.Boxes[i].Text;

  CreateGpsNmea();
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace talvik::test
