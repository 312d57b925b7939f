// The Qt tests need an application object and a display platform: the
// offscreen one unless the caller chose another; the window needs the
// program's GPS link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <string>

#include "gps/GpsNmea.h"
#include "tests/support/SysfsFixture.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const std::string dir = "/tmp/talvik-runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    ::chmod(dir.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
  }
  // The program's GPS link, on a machine without serial ports.
  talvik::CreateGpsNmea();
  talvik::test::SysfsFixture noPorts;
  talvik::GpsNmea->SetPlatform(talvik::TGpsPlatform{noPorts.Table()});
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  talvik::ReleaseGpsNmea();
  return status;
}
