// Saves a picture of each page of the window, as a user sees it, into the
// folder given as argument; the same under a dark desktop's palette; each
// page with the keyboard's focus on its command; one of the GPS page with a
// receiver that has no fix yet (the usual state at start); two of the
// notices: at start for a user outside the group talvik-time, and with the
// first setting when a time service of the system keeps the clock; and two
// of the Internet page's status with its tool tip shown: a refused answer's
// cause, and the report of a setting this account had no right to make.
// With --standard-look, without our style. Runs on the offscreen platform
// over fakes, its time server on loopback.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/QtDialogs.h"
#include "app/StartupNotice.h"
#include "app/Style.h"
#include "gps/GpsNmea.h"
#include "tests/support/RedirectedUdp.h"
#include "tests/support/ScriptedNtpServer.h"
#include "tests/support/SysfsFixture.h"
#include "tests/support/qt/AppFakes.h"
#include "tests/support/qt/DarkPalette.h"
#include "tests/support/qt/GpsPageFixture.h"
#include "tests/support/qt/QtEnvironment.h"
#include "udp/PosixUdpTransport.h"

int main(int argc, char* argv[]) {
  using namespace talvik;
  const bool standardLook = argc == 3 && std::string(argv[2]) == "--standard-look";
  if (argc != 2 && !standardLook) {
    std::fprintf(stderr, "usage: %s FOLDER [--standard-look]\n", argv[0]);
    return 2;
  }
  test::PrepareQtEnvironment();
  QApplication app(argc, argv);
  test::FakeDialogs dialogs;
  if (!standardLook && !ApplyStyle(app, QString::fromLatin1(kStyleName), dialogs)) return 1;

  const QDir folder(QString::fromLocal8Bit(argv[1]));
  auto save = [&](QWidget& window, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (window.grab().save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  };

  // The program's GPS link.
  CreateGpsNmea();
  {
    // On a machine without serial ports.
    test::SysfsFixture noPorts;
    GpsNmea->SetPlatform(TGpsPlatform{noPorts.Table()});
    test::WindowFixture f;
    f.Create(std::make_unique<PosixUdpTransport>());
    f.Window->show();
    auto* pages = f.Window->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const char* names[] = {"page-sntp.png", "page-gps.png", "page-automatique.png"};
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QApplication::processEvents();
      if (!save(*f.Window, names[i])) return 1;
    }

    // The keyboard's focus on each page's command: the window active, as
    // the user left it after a Tab.
    f.Window->activateWindow();
    QApplication::setActiveWindow(f.Window.get());
    if (!QTest::qWaitForWindowActive(f.Window.get())) return 1;
    const char* commands[] = {"BpMiseHeureSNTP", "BpGPS", "RadioButtonOff"};
    const char* focusNames[] = {"page-sntp-focus.png", "page-gps-focus.png",
                                "page-automatique-focus.png"};
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      f.Control<QWidget>(commands[i])->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      if (!save(*f.Window, focusNames[i])) return 1;
    }
    f.Window.reset();

    // A dark desktop's palette, there before the window is made.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(test::DarkDesktopPalette());
    test::WindowFixture dark;
    dark.Create(std::make_unique<PosixUdpTransport>());
    dark.Window->show();
    pages = dark.Window->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const char* darkNames[] = {"page-sntp-dark.png", "page-gps-dark.png",
                               "page-automatique-dark.png"};
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QApplication::processEvents();
      if (!save(*dark.Window, darkNames[i])) return 1;
    }
    dark.Window.reset();
    QApplication::setPalette(before);
    TGpsPlatform none;
    GpsNmea->SetPlatform(std::move(none));
  }

  // The notice at start, as the program shows it once its window is made
  // (the window gives the application its font).
  auto saveNotice = [&](const std::string& text, const char* name) {
    const auto box = ProgramMessageBox(QMessageBox::Warning, text, QMessageBox::Ok);
    box->show();
    QApplication::processEvents();
    return save(*box, name);
  };
  const char* const helper = "/usr/libexec/talvik-time/set-clock";
  if (!saveNotice(StartupNotice({"marie", false, helper, true, TClockAccess::NotAllowed,
                                 std::nullopt}),
                  "notice-outside-group.png") ||
      !saveNotice(TimeKeeperNotice(TTimeKeeper{"systemd-timesyncd", true}),
                  "notice-time-service.png"))
    return 1;

  // The Internet page after a command, its status's tool tip shown below
  // it, as the pointer over the status shows it: the window and the tip in
  // one picture.
  auto saveStatusTip = [&](const test::TAnswer& answer, bool clockRefuses, const char* name) {
    test::ScriptedNtpServer server;
    server.Push(answer);
    test::WindowFixture f;
    if (clockRefuses) f.Clock.SetRefuse(true, TClockRefusal::NoRight);
    f.Create(std::make_unique<test::RedirectedUdp>(server.Port()));
    f.Window->show();
    f.Control<QPushButton>("BpMiseHeureSNTP")->click();
    if (!f.FinishInternetCommand()) return false;
    auto* status = f.Control<QLabel>("LabelSntp");
    const QPoint below = status->mapTo(f.Window.get(), QPoint(0, status->height() + 2));
    QToolTip::showText(status->mapToGlobal(QPoint(0, status->height() + 2)), status->toolTip(),
                       status);
    QApplication::processEvents();
    QWidget* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    if (tip == nullptr) {
      std::fprintf(stderr, "no tool tip shown for %s\n", name);
      return false;
    }
    const QPixmap window = f.Window->grab();
    const QPixmap tipPicture = tip->grab();
    QPixmap canvas(std::max(window.width(), below.x() + tipPicture.width() + 4),
                   std::max(window.height(), below.y() + tipPicture.height() + 4));
    canvas.fill(Qt::transparent);
    QPainter paint(&canvas);
    paint.drawPixmap(0, 0, window);
    paint.drawPixmap(below, tipPicture);
    paint.end();
    QToolTip::hideText();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (canvas.save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  };
  if (!saveStatusTip({.Plan = {.Stratum = 0}}, false, "sntp-failure-tooltip.png") ||
      !saveStatusTip({.Plan = {.ReceiveAfterSeconds = 3.702, .TransmitAfterSeconds = 3.702}}, true,
                     "sntp-no-right-tooltip.png"))
    return 1;

  // A receiver without a fix: its last position, no satellite in use, the
  // largest dilution it sends, and a setting asked for meanwhile.
  test::GpsPageFixture g;
  TFormMain& w = g.Create();
  w.show();
  w.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
  g.Control<QToolButton>("BpGPS")->click();
  const bool shown = GpsNmea->Actif() &&
                     g.Handle({"$GPRMC,081836,V,4807.038,N,01131.000,E,,,151226,,",
                               "$GPGGA,081836,4807.038,N,01131.000,E,0,00,99.9,545.4,M,46.9,M,,"});
  if (!shown) {
    std::fprintf(stderr, "the receiver's sentences did not reach the window\n");
    return 1;
  }
  // Satellites in view last: the fixture's own marker sentence shows a count
  // there too.
  g.Rx.Pty.Write(test::NmeaSentence("$GPGSV,1,1,03,05,12,041,,12,08,160,,25,04,310,"));
  if (!g.WaitUntil([&] { return g.Text("LabelGpsSatVisibles") == "3"; })) return 1;
  w.BpMiseHeureGPSClick();
  QApplication::processEvents();
  return save(w, "page-gps-no-fix.png") ? 0 : 1;
}
