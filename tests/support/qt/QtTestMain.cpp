// The Qt tests need an application object and a display platform: the
// offscreen one unless the caller chose another; the window needs the
// program's GPS link.
#include <gtest/gtest.h>

#include <QApplication>

#include "gps/GpsNmea.h"
#include "tests/support/SysfsFixture.h"
#include "tests/support/qt/QtEnvironment.h"

int main(int argc, char* argv[]) {
  talvik::test::PrepareQtEnvironment();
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
