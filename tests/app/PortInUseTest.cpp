// The port box shows the port in use: once the link opens, the entry
// opened, whatever name was typed into the box. With no serial port at all,
// the "  GPS" button says so.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/FormMain.h"
#include "gps/GpsNmea.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

TEST(PortInUseTest, TheBoxShowsTheEntryOpenedNotTheTypedName) {
  GpsPageFixture f;
  f.Create();
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  ASSERT_EQ(ports->currentText(), QStringLiteral("COM33"));
  // A name typed in, even confirmed with Enter, is not a port of the list.
  ports->lineEdit()->selectAll();
  QTest::keyClicks(ports->lineEdit(), QStringLiteral("COM7"));
  QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(ports->lineEdit()->text(), QStringLiteral("COM7"));

  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  EXPECT_EQ(GpsNmea->Port(), 33);
  EXPECT_EQ(ports->lineEdit()->text().toStdString(), "COM33");
  EXPECT_EQ(ports->currentText().toStdString(), "COM33");
}

// "  GPS" with nothing to open says why, and stops saying it once a port
// comes; the button's own tool tip stays first.
TEST(PortInUseTest, WithoutAnySerialPortTheGpsButtonSaysSo) {
  GpsPageFixture f;
  f.Rx.Sysfs.RemoveTty("ttyUSB0");
  f.Create();
  auto* button = f.Control<QToolButton>("BpGPS");
  ASSERT_EQ(f.Control<QComboBox>("ComboBoxGPS")->count(), 0);
  const std::string none = "Aucun port série sur ce PC";
  EXPECT_NE(button->accessibleDescription().toStdString().find(none), std::string::npos)
      << button->accessibleDescription().toStdString();
  EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Activer acces au gps pour le locator ")))
      << button->toolTip().toStdString();
  EXPECT_NE(button->toolTip().toStdString().find(none), std::string::npos);

  f.Rx.Sysfs.AddSerial8250(4, 4);
  f.Rx.Sysfs.LinkDeviceNode("ttyS4", "/dev/null");
  ASSERT_TRUE(
      GpsPageFixture::WaitUntil([&] { return f.Control<QComboBox>("ComboBoxGPS")->count() == 1; }));
  EXPECT_EQ(button->accessibleDescription().toStdString().find(none), std::string::npos)
      << button->accessibleDescription().toStdString();
  EXPECT_EQ(button->toolTip().toStdString(), "Activer acces au gps pour le locator ");
}

}  // namespace
}  // namespace talvik::test
