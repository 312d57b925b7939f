// The GPS page's port list as the machine's serial devices come and go:
// read again when the list is opened and when a device appears or goes,
// the selection kept, the hint naming each port; nothing changes while the
// link is open or a port is being opened.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "app/PortWatch.h"
#include "gps/GpsNmea.h"
#include "tests/support/FakeDeviceWatch.h"
#include "tests/support/HeldDevice.h"
#include "tests/support/PtyPair.h"
#include "tests/support/qt/GpsPageFixture.h"

// Failures show the lists' texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace talvik::test {
namespace {

QComboBox* Ports(GpsPageFixture& f) { return f.Control<QComboBox>("ComboBoxGPS"); }

QStringList Entries(GpsPageFixture& f) {
  QStringList entries;
  for (int i = 0; i < Ports(f)->count(); ++i) entries << Ports(f)->itemText(i);
  return entries;
}

// The hint's lines without the blanks around them; the empty first and
// last lines left out.
QStringList HintLines(GpsPageFixture& f) {
  QStringList lines;
  for (const QString& line : Ports(f)->toolTip().split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  }
  return lines;
}

bool ListBecomes(GpsPageFixture& f, const QStringList& entries) {
  return GpsPageFixture::WaitUntil([&] { return Entries(f) == entries; });
}

// Devices the tests plug in, beside the fixture's COM33 (ttyUSB0).
void PlugUblox(GpsPageFixture& f) {  // COM65
  f.Rx.Sysfs.AddUsbSerial("ttyACM0", "1-4", "cdc_acm", "166:0", "u-blox AG",
                          "u-blox 7 - GPS/GNSS Receiver");
  f.Rx.Sysfs.LinkDeviceNode("ttyACM0", "/dev/null");
}
void PlugUart(GpsPageFixture& f) {  // COM5
  f.Rx.Sysfs.AddSerial8250(4, 4);
  f.Rx.Sysfs.LinkDeviceNode("ttyS4", "/dev/null");
}

// A device whose product name cannot be read as text: listing raises.
void PlugUnreadable(GpsPageFixture& f) {
  f.Rx.Sysfs.AddUsbSerial("ttyUSB1", "1-3", "ftdi_sio", "188:1", "", "");
  std::filesystem::create_directories(f.Rx.Sysfs.SysfsRoot() +
                                      "/devices/pci0000:00/0000:00:14.0/usb1/1-3/product");
}

std::string Dev(GpsPageFixture& f, const char* name) { return f.Rx.Sysfs.DeviceDir() + "/" + name; }

// Waits until the window has taken the watch's change and the devices'
// settling time has passed: the change has then reached the port box,
// which either showed it or keeps it waiting. Qt runs timers that expire
// together in the order they were started.
void LetTheChangeSettle(FakeDeviceWatch& watch, int takenBefore) {
  ASSERT_TRUE(GpsPageFixture::WaitUntil([&] { return watch.Taken() > takenBefore; }));
  bool settled = false;
  QTimer::singleShot(2 * TPortWatch::kSettleMs, [&] { settled = true; });
  ASSERT_TRUE(GpsPageFixture::WaitUntil([&] { return settled; }));
}

// A window whose port list is told of changes by the test only.
struct DrivenWindow {
  GpsPageFixture F;
  FakeDeviceWatch* Watch = nullptr;

  DrivenWindow() {
    auto watch = std::make_unique<FakeDeviceWatch>();
    Watch = watch.get();
    F.W.PortWatch = std::move(watch);
    F.Create();
  }
  // Tells the window that the devices changed, and lets it take that in.
  void Changed() {
    const int before = Watch->Taken();
    Watch->Signal();
    LetTheChangeSettle(*Watch, before);
  }
};

// The device table changes under the running window, which watches it as
// the program watches the machine's.
TEST(PortListTest, FollowsDevicesPluggedInAndOutWhileTheWindowRuns) {
  GpsPageFixture f;
  f.Create();
  ASSERT_EQ(Entries(f), QStringList{"COM33"});
  ASSERT_EQ(Ports(f)->currentText(), "COM33");

  PlugUblox(f);
  ASSERT_TRUE(ListBecomes(f, {"COM33", "COM65"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM33");
  EXPECT_EQ(HintLines(f),
            (QStringList{QString::fromStdString("COM65 : u-blox AG u-blox 7 - GPS/GNSS Receiver (" +
                                                Dev(f, "ttyACM0") + ")"),
                         QString::fromStdString("COM33 : Prolific USB-Serial Controller (" +
                                                Dev(f, "ttyUSB0") + ")")}));

  // A port before the selected one: the selection stays on its port.
  PlugUart(f);
  ASSERT_TRUE(ListBecomes(f, {"COM5", "COM33", "COM65"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM33");
  EXPECT_EQ(Ports(f)->currentIndex(), 1);

  Ports(f)->setCurrentIndex(2);
  f.Rx.Sysfs.RemoveTty("ttyUSB0");
  ASSERT_TRUE(ListBecomes(f, {"COM5", "COM65"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM65");
  EXPECT_EQ(HintLines(f).size(), 2);

  // The selected port goes: the first port is selected, as at start.
  f.Rx.Sysfs.RemoveTty("ttyACM0");
  ASSERT_TRUE(ListBecomes(f, {"COM5"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM5");
  EXPECT_EQ(HintLines(f),
            QStringList{QString::fromStdString("COM5 : serial8250 (" + Dev(f, "ttyS4") + ")")});

  f.Rx.Sysfs.RemoveTty("ttyS4");
  ASSERT_TRUE(ListBecomes(f, {}));
  EXPECT_EQ(Ports(f)->currentIndex(), -1);
  EXPECT_TRUE(HintLines(f).isEmpty());
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// The user's choice outlives its device's absence: the receiver pulled out
// and plugged in again is selected again.
TEST(PortListTest, APortTheUserChoseIsSelectedAgainWhenItComesBack) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  PlugUblox(f);
  ASSERT_NO_FATAL_FAILURE(w.Changed());
  ASSERT_EQ(Entries(f), (QStringList{"COM33", "COM65"}));
  // The user picks COM65 from the keyboard.
  QTest::keyClick(Ports(f), Qt::Key_Down);
  ASSERT_EQ(Ports(f)->currentText(), "COM65");

  f.Rx.Sysfs.RemoveTty("ttyACM0");
  ASSERT_NO_FATAL_FAILURE(w.Changed());
  ASSERT_EQ(Entries(f), QStringList{"COM33"});
  EXPECT_EQ(Ports(f)->currentText(), "COM33");

  PlugUart(f);  // another device meanwhile
  ASSERT_NO_FATAL_FAILURE(w.Changed());
  PlugUblox(f);
  ASSERT_NO_FATAL_FAILURE(w.Changed());
  ASSERT_EQ(Entries(f), (QStringList{"COM5", "COM33", "COM65"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM65");
}

// Without any word from a watch, opening the list reads the ports again
// before it shows.
TEST(PortListTest, OpeningTheListReadsThePortsAgain) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  PlugUblox(f);
  EXPECT_EQ(Entries(f), QStringList{"COM33"}) << "nothing said yet";

  Ports(f)->showPopup();
  EXPECT_TRUE(Ports(f)->view()->isVisible());
  EXPECT_EQ(Entries(f), (QStringList{"COM33", "COM65"}));
  EXPECT_EQ(Ports(f)->view()->model()->rowCount(), 2) << "the list shown is the new one";
  EXPECT_EQ(HintLines(f).size(), 2);
  Ports(f)->hidePopup();
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// A listing error when the user opens the list is shown, once, and leaves
// the list as it was; the list still opens. Read in the background, the
// same error is dropped.
TEST(PortListTest, AListingErrorLeavesTheListAsItWas) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  PlugUnreadable(f);
  const QString hint = Ports(f)->toolTip();

  ASSERT_NO_FATAL_FAILURE(w.Changed());
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
  EXPECT_EQ(Entries(f), QStringList{"COM33"});

  Ports(f)->showPopup();
  ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Kind, "error");
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Text, "Type de données incorrect pour 'product'");
  EXPECT_EQ(Entries(f), QStringList{"COM33"});
  EXPECT_EQ(Ports(f)->toolTip(), hint);
  EXPECT_EQ(Ports(f)->currentText(), "COM33");
  EXPECT_TRUE(Ports(f)->view()->isVisible());
  Ports(f)->hidePopup();
}

// The error box of a listing runs its own event loop: a device change and
// the link's opening can come then. The change waits (no second box), and
// the list does not open over the link opened meanwhile.
TEST(PortListTest, WhatComesWhileAListingErrorIsShownIsSafe) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  PlugUnreadable(f);
  f.W.Dialogs.WhileError = [&] {
    f.W.Dialogs.WhileError = nullptr;
    PlugUart(f);
    w.Changed();
    f.Control<QToolButton>("BpGPS")->click();
  };

  Ports(f)->showPopup();

  ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Kind, "error");
  EXPECT_TRUE(GpsNmea->Actif());
  EXPECT_FALSE(Ports(f)->isEnabled());
  EXPECT_FALSE(Ports(f)->view()->isVisible());
  EXPECT_EQ(Entries(f), QStringList{"COM33"});
}

// While the link is open the box stays disabled and as it is; a change
// seen meanwhile comes into it when the link closes. Nothing opens the
// disabled box's list, an assistive technology's action included.
TEST(PortListTest, NothingChangesWhileTheLinkIsOpen) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  ASSERT_FALSE(Ports(f)->isEnabled());

  PlugUart(f);
  ASSERT_NO_FATAL_FAILURE(w.Changed());
  EXPECT_EQ(Entries(f), QStringList{"COM33"});
  EXPECT_EQ(HintLines(f).size(), 1);

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Ports(f));
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  for (const QString& action : accessible->actionInterface()->actionNames())
    accessible->actionInterface()->doAction(action);
  Ports(f)->showPopup();
  EXPECT_FALSE(Ports(f)->view()->isVisible());
  EXPECT_EQ(Entries(f), QStringList{"COM33"});
  EXPECT_EQ(Ports(f)->currentText(), "COM33");

  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_FALSE(GpsNmea->Actif());
  // At once: the waiting change came in as the link closed.
  EXPECT_EQ(Entries(f), (QStringList{"COM5", "COM33"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM33");
  EXPECT_EQ(HintLines(f).size(), 2);
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// The port is being opened and its warning waits for the user: the box
// shows the port being opened until the opening ends.
TEST(PortListTest, AChangeWaitsWhileAPortIsBeingOpened) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  HeldDevice gpsd(f.Rx.Pty.DevicePath(), "gpsd");
  ASSERT_GT(gpsd.Pid(), 0);
  QStringList duringWarning;
  QString selectedDuringWarning;
  f.W.Dialogs.WhileWarning = [&] {
    f.Rx.Sysfs.RemoveTty("ttyUSB0");
    PlugUart(f);
    w.Changed();
    duringWarning = Entries(f);
    selectedDuringWarning = Ports(f)->currentText();
  };

  f.Control<QToolButton>("BpGPS")->click();

  ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(duringWarning, QStringList{"COM33"});
  EXPECT_EQ(selectedDuringWarning, "COM33");
  // Cancelled: the opening is over and the change comes in.
  EXPECT_FALSE(GpsNmea->Actif());
  EXPECT_EQ(Entries(f), QStringList{"COM5"});
  EXPECT_EQ(Ports(f)->currentText(), "COM5");
}

// A change while the list is shown waits until it hides: the entries do
// not move under the user's pointer.
TEST(PortListTest, AChangeWaitsWhileTheListIsShown) {
  DrivenWindow w;
  GpsPageFixture& f = w.F;
  Ports(f)->showPopup();
  ASSERT_TRUE(Ports(f)->view()->isVisible());

  PlugUart(f);
  ASSERT_NO_FATAL_FAILURE(w.Changed());
  EXPECT_EQ(Entries(f), QStringList{"COM33"});

  Ports(f)->hidePopup();
  ASSERT_TRUE(ListBecomes(f, {"COM5", "COM33"}));
  EXPECT_EQ(Ports(f)->currentText(), "COM33");
}

}  // namespace
}  // namespace talvik::test
