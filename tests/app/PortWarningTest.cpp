// The warning that a port cannot be opened: its detail in the Qt box, and
// the cause the window's opening gets for each kind of failure, on
// pseudo-terminals made so.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/QtDialogs.h"
#include "gps/GpsNmea.h"
#include "tests/support/HeldDevice.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

// What a message box showed, read while it was open.
struct BoxSeen {
  bool Seen = false;
  QString Text;
  QString Informative;
  bool InformativeVisible = false;
  Qt::TextFormat InformativeFormat = Qt::AutoText;
  QString InformativeShown;  // as the label shows it
  QString AccessibleHelp;
  QStringList AccessibleLabels;  // the names of the box's labels, for screen readers
};

// Runs `show`, reads the message box it opens, and answers it with
// `answer`.
BoxSeen ReadBox(const std::function<void()>& show, QMessageBox::StandardButton answer) {
  BoxSeen seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (box == nullptr || !box->isVisible()) continue;
      seen.Seen = true;
      seen.Text = box->text();
      seen.Informative = box->informativeText();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        seen.InformativeVisible = label->isVisible();
        seen.InformativeFormat = label->textFormat();
        seen.InformativeShown = label->text();
      }
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box)) {
        seen.AccessibleHelp = a->text(QAccessible::Help);
        for (int i = 0; i < a->childCount(); ++i) {
          if (a->child(i)->role() == QAccessible::StaticText)
            seen.AccessibleLabels << a->child(i)->text(QAccessible::Name);
        }
      }
      box->done(answer);
      poll.stop();
      return;
    }
  });
  poll.start(10);
  show();
  return seen;
}

// The cause and the remedy show at once under the warning, as typed (never
// read as markup), and reach assistive technology with the box.
TEST(PortWarningBoxTest, TheDetailIsShownUnderTheTextAndReadWithIt) {
  QtDialogs dialogs;
  const std::string text = " Le port COM33 pour le GPS est indisponible ";
  const std::string detail =
      "/dev/ttyUSB0 est deja utilise par <b>gps</b> (processus 812).\n"
      "Fermez ce programme, puis reessayez.";
  TDialogAnswer answer = TDialogAnswer::Close;
  const BoxSeen seen =
      ReadBox([&] { answer = dialogs.WarningRetryCancel(text, detail); }, QMessageBox::Retry);

  ASSERT_TRUE(seen.Seen);
  EXPECT_EQ(answer, TDialogAnswer::Retry);
  EXPECT_EQ(seen.Text.toStdString(), text);
  EXPECT_EQ(seen.Informative.toStdString(), detail);
  EXPECT_TRUE(seen.InformativeVisible) << "not folded away behind a button";
  EXPECT_EQ(seen.InformativeFormat, Qt::PlainText);
  EXPECT_EQ(seen.InformativeShown.toStdString(), detail);
  EXPECT_EQ(seen.AccessibleHelp.toStdString(), detail);
  EXPECT_TRUE(seen.AccessibleLabels.contains(QString::fromStdString(detail)))
      << seen.AccessibleLabels.join(QLatin1Char('|')).toStdString();

  const BoxSeen bare =
      ReadBox([&] { answer = dialogs.WarningRetryCancel(text, ""); }, QMessageBox::Cancel);
  ASSERT_TRUE(bare.Seen);
  EXPECT_EQ(answer, TDialogAnswer::Cancel);
  EXPECT_TRUE(bare.Informative.isEmpty());
  EXPECT_FALSE(bare.InformativeVisible);
}

const std::string kWarning = " Le port COM33 pour le GPS est indisponible ";

// Opens the window's link with the button; the port is COM33 (ttyUSB0 in
// the fixture's table), whatever its node points at.
void PressGps(GpsPageFixture& f) { f.Control<QToolButton>("BpGPS")->click(); }

// The one warning the press gave, with the text it keeps.
std::string WarningDetail(GpsPageFixture& f) {
  EXPECT_FALSE(GpsNmea->Actif());
  EXPECT_FALSE(f.Control<QToolButton>("BpGPS")->isChecked());
  if (f.W.Dialogs.Boxes.size() != 1) {
    ADD_FAILURE() << f.W.Dialogs.Boxes.size() << " boxes";
    return {};
  }
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Kind, "retry-cancel");
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Text, kWarning);
  return f.W.Dialogs.Boxes[0].Detail;
}

TEST(PortWarningTest, APortHeldByAnotherProgramNamesIt) {
  GpsPageFixture f;
  f.Create();
  HeldDevice gpsd(f.Rx.Pty.DevicePath(), "gpsd");
  ASSERT_GT(gpsd.Pid(), 0);

  PressGps(f);

  EXPECT_EQ(WarningDetail(f),
            f.Rx.Sysfs.DeviceDir() + "/ttyUSB0 est deja utilise par gpsd (processus " +
                std::to_string(gpsd.Pid()) + ").\nFermez ce programme, puis reessayez.");
}

TEST(PortWarningTest, AnUnpluggedReceiverIsSaidUnplugged) {
  struct Row {
    const char* name;
    std::function<void(GpsPageFixture&)> unplug;
    bool tableKnowsIt;
  };
  const Row rows[] = {
      {"its node removed",
       [](GpsPageFixture& f) { std::filesystem::remove(f.Rx.Sysfs.DeviceDir() + "/ttyUSB0"); },
       true},
      {"its far side closed: the kernel removes the node",
       [](GpsPageFixture& f) { f.Rx.Pty.CloseFar(); }, true},
      {"gone from the device table",
       [](GpsPageFixture& f) {
         std::filesystem::remove(f.Rx.Sysfs.DeviceDir() + "/ttyUSB0");
         std::filesystem::remove(f.Rx.Sysfs.SysfsRoot() + "/class/tty/ttyUSB0");
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GpsPageFixture f;
    f.Create();
    ASSERT_EQ(f.Control<QComboBox>("ComboBoxGPS")->currentText(), "COM33");
    // Between the list's last reading and the press.
    r.unplug(f);

    PressGps(f);

    const std::string node = f.Rx.Sysfs.DeviceDir() + "/ttyUSB0";
    EXPECT_EQ(WarningDetail(f),
              r.tableKnowsIt
                  ? "Le recepteur de " + node + " a ete debranche.\nRebranchez-le, puis reessayez."
                  : "Le recepteur de ce port a ete debranche : le port n'existe "
                    "plus.\nRebranchez-le, puis reessayez.");
  }
}

// The cases an ordinary account meets run as nobody, in the test binary
// started again through setpriv: root opens any node and passes any
// holder's exclusive flag. The nodes are pseudo-terminals this test (root)
// made so; their paths reach the child through the environment.
constexpr char kChildMarker[] = "TALVIK_PORT_WARNING_CHILD";
constexpr char kDialoutNode[] = "TALVIK_PORT_DIALOUT_NODE";
constexpr char kTtyGroupNode[] = "TALVIK_PORT_TTY_GROUP_NODE";
constexpr char kHeldNode[] = "TALVIK_PORT_HELD_NODE";

// The warning's detail when the window's COM33 stands for `node`, and the
// path the window knows the device by.
struct SeenDetail {
  std::string Detail;
  std::string Path;
};
SeenDetail DetailFor(const char* node) {
  GpsPageFixture f;
  f.Rx.Sysfs.LinkDeviceNode("ttyUSB0", node);
  f.Create();
  PressGps(f);
  return {WarningDetail(f), f.Rx.Sysfs.DeviceDir() + "/ttyUSB0"};
}

std::string JoinGroup(const std::string& path, const std::string& group) {
  return "Acces refuse a " + path + " : il est reserve au groupe " + group +
         ".\nPour y avoir droit, tapez (ou faites taper par l'administrateur) :\n"
         "sudo adduser nobody " +
         group + ", puis reconnectez-vous";
}

[[maybe_unused]] const bool kChild =
    RegisterChildTest("PortWarningChild", "AsAnOrdinaryAccount", kChildMarker, [] {
      ASSERT_EQ(::geteuid(), 65534u);
      const char* dialout = std::getenv(kDialoutNode);
      const char* ttyGroup = std::getenv(kTtyGroupNode);
      const char* held = std::getenv(kHeldNode);
      ASSERT_TRUE(dialout != nullptr && ttyGroup != nullptr && held != nullptr);
      {
        SCOPED_TRACE("no permission: the device of dialout");
        const SeenDetail seen = DetailFor(dialout);
        EXPECT_EQ(seen.Detail, JoinGroup(seen.Path, "dialout"));
      }
      {
        SCOPED_TRACE("no permission: the device's own group");
        const SeenDetail seen = DetailFor(ttyGroup);
        EXPECT_EQ(seen.Detail, JoinGroup(seen.Path, "tty"));
      }
      {
        SCOPED_TRACE("held by a program whose descriptors this account may not read");
        const SeenDetail seen = DetailFor(held);
        EXPECT_EQ(seen.Detail, seen.Path +
                                   " est deja utilise par un autre programme.\n"
                                   "Fermez-le, puis reessayez.");
      }
      std::printf("CHILD-PORT-WARNING-RAN\n");
    });

TEST(PortWarningTest, AnOrdinaryAccountIsToldHowToGetTheRightOrThatThePortIsInUse) {
  if (::geteuid() != 0) {
    TALVIK_PREREQUISITE_MISSING() << "runs as root: the cases take another user's identity";
  }
  if (RunShell("command -v setpriv").ExitCode != 0)
    TALVIK_PREREQUISITE_MISSING() << "setpriv missing (package util-linux)";
  // getgrnam's answer lives until its next call: each number is kept.
  const group* found = ::getgrnam("dialout");
  if (found == nullptr) TALVIK_PREREQUISITE_MISSING() << "no group dialout on this machine";
  const gid_t dialout = found->gr_gid;
  found = ::getgrnam("tty");
  if (found == nullptr) TALVIK_PREREQUISITE_MISSING() << "no group tty on this machine";
  const gid_t tty = found->gr_gid;

  PtyPair dialoutNode;
  ASSERT_EQ(::chown(dialoutNode.DevicePath().c_str(), 0, dialout), 0);
  ASSERT_EQ(::chmod(dialoutNode.DevicePath().c_str(), 0660), 0);
  PtyPair ttyGroupNode;
  ASSERT_EQ(::chown(ttyGroupNode.DevicePath().c_str(), 0, tty), 0);
  ASSERT_EQ(::chmod(ttyGroupNode.DevicePath().c_str(), 0660), 0);
  // Open to all, but held, with its exclusive flag set, by a process of
  // root's whose descriptors nobody may read.
  PtyPair heldNode;
  ASSERT_EQ(::chmod(heldNode.DevicePath().c_str(), 0666), 0);
  HeldDevice holder(heldNode.DevicePath(), "gpsd", true);
  ASSERT_GT(holder.Pid(), 0);
  // The child's home: fontconfig keeps its cache there.
  const ScratchDir home;
  ASSERT_FALSE(home.Path().empty());
  ASSERT_EQ(::chown(home.Path().c_str(), 65534, 65534), 0);

  const TCommandResult r =
      RunShell(std::string(kDialoutNode) + "=" + ShellQuote(dialoutNode.DevicePath()) + " " +
               kTtyGroupNode + "=" + ShellQuote(ttyGroupNode.DevicePath()) + " " + kHeldNode + "=" +
               ShellQuote(heldNode.DevicePath()) + " HOME=" + ShellQuote(home.Path()) +
               " XDG_RUNTIME_DIR= setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c " +
               ShellQuote(SelfCommand("PortWarningChild.*", kChildMarker)));
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-PORT-WARNING-RAN"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik::test
