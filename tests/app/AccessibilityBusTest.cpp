// The window as a screen reader meets it: over a real accessibility bus
// (AT-SPI, on a session bus and a virtual X server of the test's own), read
// by a client of the bus (tests/app/atspi_probe.py, Python's binding of
// libatspi): the tree's roles and names, and the events each status change
// sends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

constexpr char kBusChildMarker[] = "TALVIK_ACCESSIBILITY_BUS_CHILD";
constexpr char kProbe[] = TALVIK_SOURCE_DIR "/tests/app/atspi_probe.py";
constexpr char kPython[] = "/usr/bin/python3";

// The bus client, run beside the window: its lines as they come.
class Probe {
 public:
  bool Start() {
    process_.start(QString::fromLatin1(kPython),
                   {QString::fromLatin1(kProbe), QString::number(::getpid())});
    return process_.waitForStarted();
  }
  ~Probe() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
  }

  // Runs the window's events (the client's questions are answered there)
  // until `done` holds for the lines read so far.
  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = kPatience) {
    return GpsPageFixture::WaitUntil([&] {
      while (process_.canReadLine()) {
        const QJsonDocument line = QJsonDocument::fromJson(process_.readLine());
        if (line.isObject() && line.object().contains(QStringLiteral("event")))
          Events.push_back(line.object().value(QStringLiteral("event")).toObject());
        else if (line.isObject() && line.object().contains(QStringLiteral("tree")))
          Tree = line.object().value(QStringLiteral("tree")).toObject();
        else if (line.isObject() && line.object().contains(QStringLiteral("ready")))
          Ready = true;
        else if (line.isObject())
          Errors.push_back(QString::fromUtf8(QJsonDocument(line.object()).toJson()).toStdString());
      }
      return done() || !Errors.empty();
    }, timeout);
  }

  QJsonObject Tree;
  bool Ready = false;
  std::vector<QJsonObject> Events;
  std::vector<std::string> Errors;

 private:
  QProcess process_;
};

void Collect(const QJsonObject& node, std::vector<QJsonObject>& all) {
  all.push_back(node);
  for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
    Collect(child.toObject(), all);
}

std::string Str(const QJsonObject& o, const char* key) {
  return o.value(QString::fromLatin1(key)).toString().toStdString();
}

int Count(const std::vector<QJsonObject>& nodes, const std::string& role, const std::string& name) {
  int n = 0;
  for (const QJsonObject& o : nodes)
    n += Str(o, "role") == role && QString::fromStdString(Str(o, "name")).trimmed().toStdString() == name;
  return n;
}

// Events of a status bar: `type` ("object:text-changed:insert" …) with
// `text` (any text when empty).
int StatusEvents(const Probe& p, const std::string& type, const std::string& text) {
  int n = 0;
  for (const QJsonObject& e : p.Events)
    n += Str(e, "role") == "status bar" && Str(e, "type") == type &&
         (text.empty() || Str(e, "text") == text);
  return n;
}

void ReadTheWindowOverTheBus() {
  // The bridge to the bus comes up once the event loop runs: the window is
  // made after it, as when a screen reader runs before the program starts.
  ASSERT_TRUE(GpsPageFixture::WaitUntil([] { return QAccessible::isActive(); }))
      << "Qt's accessibility bridge did not come up";
  GpsPageFixture f;
  TFormMain& w = f.Create();
  w.show();

  Probe probe;
  ASSERT_TRUE(probe.Start()) << "cannot run " << kPython;
  ASSERT_TRUE(probe.WaitFor([&] { return probe.Ready; })) << "the bus client did not get ready";
  ASSERT_TRUE(probe.Errors.empty()) << probe.Errors.front();

  std::vector<QJsonObject> nodes;
  Collect(probe.Tree, nodes);
  ASSERT_GT(nodes.size(), 30u);
  // The application's window is a frame.
  EXPECT_EQ(Count(nodes, "frame", "Talvik Time"), 1);
  EXPECT_EQ(Count(nodes, "filler", "Talvik Time"), 0);
  // The boxes read their current entries, labelled by their captions; the
  // interval field its captions and its value.
  const auto labelledBy = [&](const std::string& name) {
    std::vector<std::string> labels;
    for (const QJsonObject& o : nodes) {
      if (Str(o, "role") != "combo box" || Str(o, "name") != name) continue;
      for (const QJsonValue& l : o.value(QStringLiteral("labelled_by")).toArray())
        labels.push_back(l.toString().trimmed().toStdString());
    }
    return labels;
  };
  EXPECT_EQ(Count(nodes, "combo box", "ntp.univ-lyon1.fr"), 1);
  EXPECT_EQ(labelledBy("ntp.univ-lyon1.fr"), std::vector<std::string>{"Serveur :"});
  EXPECT_EQ(Count(nodes, "combo box", "COM33"), 1);
  EXPECT_EQ(labelledBy("COM33"), std::vector<std::string>{"Port serie du GPS :"});
  EXPECT_EQ(Count(nodes, "combo box", "Serveur :"), 0);
  EXPECT_EQ(Count(nodes, "text", "Toutes les … Minute(s)"), 1);
  for (const QJsonObject& o : nodes) {
    if (Str(o, "role") == "text" && Str(o, "name") == "Toutes les … Minute(s)") {
      EXPECT_EQ(Str(o, "text"), "1");
    }
  }
  EXPECT_EQ(Count(nodes, "push button", "Mettre a le PC a l'heure"), 2);
  // The rule is not read; the status labels are status bars.
  for (const QJsonObject& o : nodes) {
    const QString name = QString::fromStdString(Str(o, "name"));
    EXPECT_FALSE(!name.isEmpty() && name.count(QLatin1Char('_')) == name.size())
        << "the decorative rule is read: " << Str(o, "role");
  }
  EXPECT_EQ(Count(nodes, "status bar", "-----"), 1);
  EXPECT_EQ(Count(nodes, "status bar", "------"), 1);
  EXPECT_EQ(Count(nodes, "status bar", ""), 1);  // LabelAuto's blanks

  // The client's listeners reach Qt through the bus's registry: a status
  // change is told once Qt knows of them. Until then, ask for a GPS setting
  // again (without a fix: its status at once), on the GPS page.
  auto* pages = f.Control<QTabWidget>("PageControl1");
  pages->setCurrentIndex(1);
  const std::string noFix = "Pas de Reception..(Fix)";
  bool heard = false;
  for (int i = 0; i < 120 && !heard; ++i) {
    w.BpMiseHeureGPSClick();
    heard = probe.WaitFor(
        [&] { return StatusEvents(probe, "object:text-changed:insert", noFix) > 0; },
        std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(heard) << "no status change was heard on the bus";
  // The bus keeps the order of what one program sends: once a name given
  // now is heard, every earlier event has come.
  auto* fence = f.Control<QLabel>("LabelServeur");
  const auto awaitEarlierEvents = [&] {
    fence->setAccessibleName(QStringLiteral("fence"));
    const bool heard = probe.WaitFor([&] {
      for (const QJsonObject& e : probe.Events)
        if (Str(e, "name") == "fence") return true;
      return false;
    });
    fence->setAccessibleName(QString());
    return heard;
  };
  ASSERT_TRUE(awaitEarlierEvents()) << "the fence was not heard";

  // Each status shown is told, in order: the text that went, the text that
  // came, the new name; the same result a second time too. The automatic
  // page's status, which repeats the others', is told only on its page:
  // each result is heard once.
  probe.Events.clear();
  pages->setCurrentIndex(2);
  w.BpMiseHeureGPSClick();  // LabelAuto shows "Pas de Reception..(Fix)" again
  pages->setCurrentIndex(0);
  const std::string noServer = "ECHEC acces au serveur SNTP";
  f.Control<QPushButton>("BpMiseHeureSNTP")->click();  // its server never answers
  ASSERT_TRUE(probe.WaitFor(
      [&] { return StatusEvents(probe, "object:text-changed:insert", noServer) > 0; }))
      << "the Internet command's status was not told";
  // The text changes heard, as "delete <text>" and "insert <text>".
  const auto told = [&] {
    std::vector<std::string> changes;
    for (const QJsonObject& e : probe.Events) {
      if (Str(e, "type").rfind("object:text-changed:", 0) != 0) continue;
      EXPECT_EQ(Str(e, "role"), "status bar");
      changes.push_back(Str(e, "type").substr(std::string("object:text-changed:").size()) + " " +
                        Str(e, "text"));
    }
    return changes;
  };
  EXPECT_EQ(told(), (std::vector<std::string>{"delete " + noFix, "insert " + noFix,
                                              "delete -----", "insert " + noServer}));
  EXPECT_GE(StatusEvents(probe, "object:property-change:accessible-name", ""), 2);

  // Another server chosen is heard: the box's new name.
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  const std::string chosen = servers->itemText(3).trimmed().toStdString();
  servers->setCurrentIndex(3);
  ASSERT_TRUE(probe.WaitFor([&] {
    for (const QJsonObject& e : probe.Events)
      if (Str(e, "type") == "object:property-change:accessible-name" &&
          Str(e, "role") == "combo box" && Str(e, "name") == chosen)
        return true;
    return false;
  })) << "the server chosen was not told";

  // A status cut to fit its label is told whole, the text that went as well
  // as the text that came.
  auto* gpsStatus = f.Control<QLabel>("LabelMiseHeureGPS");
  gpsStatus->setStyleSheet(QStringLiteral("font-size: 40px"));
  pages->setCurrentIndex(1);
  w.BpMiseHeureGPSClick();
  ASSERT_NE(gpsStatus->text().toStdString(), noFix) << "the status was not cut";
  ASSERT_TRUE(awaitEarlierEvents()) << "the fence was not heard";
  probe.Events.clear();
  w.BpMiseHeureGPSClick();
  ASSERT_TRUE(probe.WaitFor(
      [&] { return StatusEvents(probe, "object:text-changed:insert", "") > 0; }))
      << "the cut status was not told";
  ASSERT_TRUE(awaitEarlierEvents()) << "the fence was not heard";
  EXPECT_EQ(told(), (std::vector<std::string>{"delete " + noFix, "insert " + noFix}));
}

[[maybe_unused]] const bool kBusChild = RegisterChildTest(
    "AccessibilityBusChild", "ReadTheWindowOverTheBus", kBusChildMarker, [] {
      ReadTheWindowOverTheBus();
      if (!::testing::Test::HasFailure()) std::printf("CHILD-ACCESSIBILITY-BUS-RAN\n");
    });

// What the test needs besides the program: a virtual X server, a session
// bus, the accessibility bus and Python's binding of its library.
std::string MissingForTheBus() {
  for (const char* program : {"/usr/bin/xvfb-run", "/usr/bin/dbus-run-session",
                              "/usr/bin/dbus-send", "/usr/libexec/at-spi-bus-launcher"}) {
    if (::access(program, X_OK) != 0)
      return std::string(program) +
             " is missing (packages xvfb, xauth, dbus-daemon, dbus-bin, at-spi2-core)";
  }
  const TCommandResult python = RunShell(
      std::string(kPython) + " -c \"import gi; gi.require_version('Atspi', '2.0')\"");
  if (python.ExitCode != 0)
    return "Python's AT-SPI binding is missing (packages python3-gi, gir1.2-atspi-2.0): " +
           python.Output;
  return {};
}

TEST(AccessibilityBusTest, AScreenReaderReadsNamesAndHearsEachStatus) {
  const std::string missing = MissingForTheBus();
  if (!missing.empty()) {
    TALVIK_PREREQUISITE_MISSING() << missing;
  }
  // As in a desktop session, the accessibility bus is up before the
  // program starts: asking the session bus for its address starts it.
  // Under AddressSanitizer, its strict string checks stop the X platform at
  // start: the keyboard library hands strndup a bounded buffer with no NUL
  // in it, which strndup allows. The child relaxes that one check.
  const std::string window =
      "QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:strict_string_checks=0\" " +
      SelfCommand("AccessibilityBusChild.*", kBusChildMarker);
  const std::string session =
      "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
      "org.a11y.Bus.GetAddress >/dev/null && "
      "xvfb-run -a -s '-screen 0 1024x768x24' sh -c " +
      ShellQuote(window);
  const TCommandResult r = RunShell("dbus-run-session -- sh -c " + ShellQuote(session));
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-ACCESSIBILITY-BUS-RAN"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik::test
