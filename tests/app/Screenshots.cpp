// Saves a picture of each page of the window, as a user sees it, into the
// folder given as argument; with --standard-look, without our style. Runs on
// the offscreen platform over fakes.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Style.h"
#include "gps/GpsNmea.h"
#include "tests/app/AppFakes.h"
#include "tests/support/SysfsFixture.h"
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

  // The program's GPS link, on a machine without serial ports.
  CreateGpsNmea();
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
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(names[i]);
    if (!f.Window->grab().save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
