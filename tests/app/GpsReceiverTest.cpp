// The GPS page and its receiver's line: a receiver at another speed than
// the link opens at, one that goes mute, one that is unplugged and plugged
// back, each a pseudo-terminal behind the real link and window.
#include <gtest/gtest.h>
#include <termios.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/FormMain.h"
#include "app/GpsButtonHint.h"
#include "app/TimeText.h"
#include "gps/GpsNmea.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

std::string Rmc(const std::string& time, const char* status) {
  return "$GPRMC," + time + "," + status + ",4807.038,N,01131.000,E,022.4,084.4,150626,003.1,W";
}

std::string Gga(const std::string& time) {
  return "$GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
}

QColor UtcTimeColour(GpsPageFixture& f) {
  auto* label = f.Control<QLabel>("LabelHeureUTCCGA");
  label->ensurePolished();
  return label->palette().color(QPalette::WindowText);
}

const QColor kBlue(0, 0, 0x7F);
const QColor kGrey(0x7F, 0x7F, 0x7F);

// The speed the link set on the receiver's line: on a pseudo-terminal the
// far side reads the device side's settings.
speed_t LineSpeed(int farFd) {
  termios tio{};
  if (::tcgetattr(farFd, &tio) != 0) return B0;
  return ::cfgetospeed(&tio);
}

// A receiver that talks at `speed` only: right sentences four times a
// second while the line is set to it, and what a UART at another speed
// reads otherwise — bytes that never form a sentence. It sends from a
// thread of its own until it goes.
class SpeedBoundReceiver {
 public:
  SpeedBoundReceiver(int farFd, speed_t speed) : fd_(farFd), speed_(speed) {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  // Another receiver behind the same adapter, at its own speed.
  void SetSpeed(speed_t speed) { speed_ = speed; }

 private:
  void Run(std::stop_token stop) {
    unsigned second = 0;
    unsigned noise = 0x5a;
    while (!stop.stop_requested()) {
      std::string bytes;
      if (LineSpeed(fd_) == speed_) {
        char time[16];
        std::snprintf(time, sizeof time, "1200%02u", second++ % 60);
        bytes = NmeaSentence(Rmc(time, "A")) + NmeaSentence(Gga(time));
      } else {
        // High bytes, and a line feed now and then: framing errors and
        // garbage, never a "$".
        for (int i = 0; i < 24; ++i) {
          noise = noise * 1103515245u + 12345u;
          bytes.push_back(static_cast<char>(i % 12 == 11 ? '\n' : 0x80 | ((noise >> 16) & 0x7f)));
        }
      }
      (void)::write(fd_, bytes.data(), bytes.size());
      std::this_thread::sleep_for(250ms);
    }
  }

  int fd_;
  std::atomic<speed_t> speed_;
  std::jthread thread_;
};

void OpenLink(GpsPageFixture& f) {
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
}

QString ButtonHint(GpsPageFixture& f) { return f.Control<QToolButton>("BpGPS")->toolTip(); }

TEST(GpsReceiverSpeedTest, AReceiverAt9600IsFoundAndItsTimeShown) {
  GpsPageFixture f;
  f.Create();
  auto* heartbeat = f.Control<QLabel>("LabeGpslEtat");
  auto* button = f.Control<QToolButton>("BpGPS");
  SpeedBoundReceiver receiver(f.Rx.Pty.FarFd(), B9600);
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_NO_FATAL_FAILURE(OpenLink(f));
    // Each opening starts at 4800, and says it searches.
    EXPECT_EQ(LineSpeed(f.Rx.Pty.FarFd()), B4800);
    EXPECT_EQ(heartbeat->text(), "?");
    EXPECT_TRUE(heartbeat->toolTip().contains("Recherche de la vitesse"))
        << heartbeat->toolTip().toStdString();
    const QString before = f.Text("LabelHeureUTCCGA");
    EXPECT_TRUE(f.WaitUntil([&] {
      const QString shown = f.Text("LabelHeureUTCCGA");
      return shown != before && shown.startsWith("12:00:");
    })) << before.toStdString()
        << " / " << ButtonHint(f).toStdString();
    EXPECT_EQ(LineSpeed(f.Rx.Pty.FarFd()), B9600);
    EXPECT_TRUE(f.WaitUntil([&] { return UtcTimeColour(f) == kBlue; }));
    EXPECT_TRUE(ButtonHint(f).contains("Récepteur à 9600 bauds")) << ButtonHint(f).toStdString();
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->text(QAccessible::Description).contains("Récepteur à 9600 bauds"));
    EXPECT_TRUE(f.Control<QPushButton>("BpMiseHeureGPS")->isEnabled());
    button->click();
    ASSERT_FALSE(GpsNmea->Actif());
    EXPECT_FALSE(ButtonHint(f).contains("bauds")) << "a closed link tells no speed";
  }
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// The adapter stays, the receiver behind it changes for one at 9600: the
// old speed brings only garbage, the receiver falls mute, and the search
// starts again and finds the new one.
TEST(GpsReceiverSpeedTest, AnotherReceiverBehindTheSameAdapterIsSearchedAgain) {
  GpsPageFixture f;
  f.Create();
  SpeedBoundReceiver receiver(f.Rx.Pty.FarFd(), B4800);
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  EXPECT_TRUE(f.WaitUntil([&] { return ButtonHint(f).contains("Récepteur à 4800 bauds"); }))
      << ButtonHint(f).toStdString();
  receiver.SetSpeed(B9600);
  EXPECT_TRUE(f.WaitUntil([&] { return ButtonHint(f).contains("muet"); }))
      << ButtonHint(f).toStdString();
  EXPECT_TRUE(f.WaitUntil([&] { return ButtonHint(f).contains("Récepteur à 9600 bauds"); }))
      << ButtonHint(f).toStdString();
  EXPECT_EQ(LineSpeed(f.Rx.Pty.FarFd()), B9600);
  EXPECT_TRUE(GpsNmea->Actif());
}

// A receiver with a fix, a setting asked for, which is waiting for the
// next position.
void ReceiverWithSettingPending(GpsPageFixture& f) {
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Rmc("120000", "A"), Gga("120000")}));
  ASSERT_TRUE(f.Handle({Rmc("120001", "A")}));
  f.Control<QPushButton>("BpMiseHeureGPS")->click();
  ASSERT_TRUE(f.Window().GpsSetPending);
  ASSERT_EQ(UtcTimeColour(f), kBlue);
}

// What a receiver that sends nothing right looks like: no fix, the
// heartbeat at rest, the last values kept, the setting still pending and
// saying why.
void ExpectNoReception(GpsPageFixture& f, const char* why) {
  EXPECT_EQ(UtcTimeColour(f), kGrey);
  EXPECT_EQ(f.Text("LabeGpslEtat"), "--");
  EXPECT_FALSE(f.Control<QPushButton>("BpMiseHeureGPS")->isEnabled());
  EXPECT_EQ(f.Text("LabelHeureUTCCGA"), LongTimeText(EncodeTime(12, 0, 0, 200)));
  EXPECT_EQ(f.Text("LabelLatGA"), QString::fromUtf8("48.117300° N"));
  EXPECT_TRUE(f.Window().GpsSetPending);
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "en cours....");
  const QString tip = f.Control<QLabel>("LabelMiseHeureGPS")->toolTip();
  EXPECT_TRUE(tip.contains(QString::fromUtf8(why))) << tip.toStdString();
  EXPECT_TRUE(ButtonHint(f).contains(QString::fromUtf8(why))) << ButtonHint(f).toStdString();
  EXPECT_TRUE(GpsNmea->Actif());
  EXPECT_EQ(f.W.Clock.Writes().size(), 0u);
}

// Then right sentences again: the next RMC and GGA bring everything back,
// and the setting completes.
void ExpectResumed(GpsPageFixture& f) {
  EXPECT_EQ(f.W.Clock.Writes().size(), 1u);
  EXPECT_FALSE(f.Window().GpsSetPending);
  EXPECT_TRUE(f.Text("LabelMiseHeureGPS").startsWith("Mise a l'heure a "))
      << f.Text("LabelMiseHeureGPS").toStdString();
  EXPECT_EQ(UtcTimeColour(f), kBlue);
  EXPECT_TRUE(f.Control<QPushButton>("BpMiseHeureGPS")->isEnabled());
  EXPECT_NE(f.Text("LabeGpslEtat"), "--");
  EXPECT_EQ(f.Text("LabelHeureUTCCGA"), LongTimeText(EncodeTime(12, 0, 21, 200)));
}

TEST(GpsReceiverMuteTest, TenSilentSecondsShowNoReceptionAndTheReceiverResumes) {
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(ReceiverWithSettingPending(f));

  // Silent: within about three seconds the page says so, and stays so.
  const auto silentSince = std::chrono::steady_clock::now();
  EXPECT_TRUE(f.WaitUntil([&] { return UtcTimeColour(f) == kGrey; }));
  EXPECT_GE(std::chrono::steady_clock::now() - silentSince, 2500ms) << "too soon";
  ASSERT_NO_FATAL_FAILURE(ExpectNoReception(f, "muet"));
  f.WaitUntil([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        10s - (std::chrono::steady_clock::now() - silentSince)));
  ASSERT_NO_FATAL_FAILURE(ExpectNoReception(f, "muet"));

  ASSERT_TRUE(f.Handle({Rmc("120020", "A"), Gga("120021")}));
  ExpectResumed(f);
  EXPECT_FALSE(ButtonHint(f).contains("muet"));
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

TEST(GpsReceiverGoneTest, AnUnpluggedReceiverIsTakenUpAgainWhenPluggedBack) {
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(ReceiverWithSettingPending(f));

  // Unplugged: the line hangs up and the node goes.
  f.Rx.Pty.CloseFar();
  std::filesystem::remove(f.Rx.Sysfs.DeviceDir() + "/ttyUSB0");
  EXPECT_TRUE(f.WaitUntil([&] { return UtcTimeColour(f) == kGrey; }));
  ASSERT_NO_FATAL_FAILURE(ExpectNoReception(f, "débranché"));

  // Plugged back under the same name: the link opens it by itself.
  PtyPair back;
  f.Rx.Sysfs.LinkDeviceNode("ttyUSB0", back.DevicePath());
  EXPECT_TRUE(f.WaitUntil([&] { return !ButtonHint(f).contains("débranché"); }))
      << ButtonHint(f).toStdString();
  // Sent until the page has it: the write may come before the reopening.
  auto sent = std::chrono::steady_clock::time_point();
  EXPECT_TRUE(f.WaitUntil([&] {
    if (std::chrono::steady_clock::now() - sent > 200ms) {
      back.Write(NmeaSentence(Rmc("120020", "A")) + NmeaSentence(Gga("120021")), 0ms);
      sent = std::chrono::steady_clock::now();
    }
    return !f.Window().GpsSetPending;
  }));
  ExpectResumed(f);
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

TEST(GpsReceiverGoneTest, WithTheLinkClosedARequestForAGoneReceiverSaysSo) {
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Rmc("120000", "A")}));
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_FALSE(GpsNmea->Actif());
  f.Rx.Pty.CloseFar();
  std::filesystem::remove(f.Rx.Sysfs.DeviceDir() + "/ttyUSB0");

  f.Window().BpMiseHeureGPSClick();
  EXPECT_FALSE(f.Window().GpsSetPending);
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "Pas de Reception..(Port)");
  EXPECT_EQ(f.Text("LabelAuto"), "Pas de Reception..(Port)");
  const QString tip = f.Control<QLabel>("LabelMiseHeureGPS")->toolTip();
  EXPECT_TRUE(tip.contains("COM33")) << tip.toStdString();
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// The button's tool tip is made of parts, each concern its own: the empty
// ones are left out, the others come one a line, in order.
TEST(GpsButtonHintTest, TheNonEmptyPartsOneALine) {
  const QString action = QStringLiteral("Activer acces au gps pour le locator ");
  const QString none;
  EXPECT_EQ(GpsButtonHint({.Action = action, .Ports = none, .Receiver = none, .Chronyd = none}),
            action);
  EXPECT_EQ(GpsButtonHint({.Action = action, .Ports = none, .Receiver = "R", .Chronyd = none}),
            action + "\nR");
  EXPECT_EQ(GpsButtonHint({.Action = none, .Ports = none, .Receiver = "R", .Chronyd = none}), "R");
  EXPECT_EQ(GpsButtonHint({.Action = action, .Ports = none, .Receiver = "  ", .Chronyd = none}),
            action);
  // Every part, in its order: what the button does, the ports, the
  // receiver, chronyd.
  EXPECT_EQ(GpsButtonHint({.Action = action, .Ports = "P", .Receiver = "R", .Chronyd = "C"}),
            action + "\nP\nR\nC");
}

}  // namespace
}  // namespace talvik::test
