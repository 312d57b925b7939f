#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QValidator>
#include <QXmlStreamReader>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "app/FormMain.h"
#include "app/Style.h"
#include "app/TimeText.h"
#include "common/NumberText.h"
#include "netstate/RoutingTableState.h"
#include "support/LoopbackSntpServer.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/AppFakes.h"
#include "tests/support/qt/ScopedQtLocale.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

std::unique_ptr<IUdpTransport> RealUdp() { return std::make_unique<PosixUdpTransport>(); }

const QString k25Blanks(25, QLatin1Char(' '));

// A control as the form places it: its kind, its place and its caption.
struct FormControl {
  QString Name;
  QString Class;
  QRect Geometry;
  std::optional<QString> Text;
};

// Every control the form places (those with a geometry), read from the
// form itself, so that the test checks the window against it without
// restating it.
std::vector<FormControl> FormControls() {
  QFile file(QStringLiteral(TALVIK_SOURCE_DIR "/app/FormMain.ui"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&file);
  std::vector<FormControl> controls;
  std::vector<FormControl> open;  // the widgets being read, innermost last
  QString property;
  QList<int> rect;
  while (!xml.atEnd()) {
    xml.readNext();
    const QStringView name = xml.name();
    if (xml.isStartElement()) {
      if (name == u"widget") {
        open.push_back({xml.attributes().value(QStringLiteral("name")).toString(),
                        xml.attributes().value(QStringLiteral("class")).toString(), QRect(),
                        std::nullopt});
      } else if (name == u"property") {
        property = xml.attributes().value(QStringLiteral("name")).toString();
        rect.clear();
      } else if (property == u"geometry" &&
                 (name == u"x" || name == u"y" || name == u"width" || name == u"height")) {
        rect.push_back(xml.readElementText().toInt());
        if (rect.size() == 4 && !open.empty())
          open.back().Geometry = QRect(rect[0], rect[1], rect[2], rect[3]);
      } else if (property == u"text" && name == u"string" && !open.empty()) {
        open.back().Text = xml.readElementText();
      }
    } else if (xml.isEndElement()) {
      if (name == u"property") property.clear();
      if (name == u"widget" && !open.empty()) {
        // The window itself is centred on the screen, not placed.
        if (open.back().Geometry.isValid() && open.size() > 1) controls.push_back(open.back());
        open.pop_back();
      }
    }
  }
  return controls;
}

QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

TEST(FormMainTest, WindowHasItsCaptionFixedSizeAndOnlyMinimiseAndSystemMenu) {
  WindowFixture f;
  TFormMain& w = f.Create(RealUdp());
  EXPECT_EQ(w.objectName(), "FormMain");
  EXPECT_EQ(w.windowTitle(), " Talvik Time");
  EXPECT_EQ(w.minimumSize(), QSize(279, 216));
  EXPECT_EQ(w.maximumSize(), QSize(279, 216));
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_TRUE(f.Dialogs.Boxes.empty());

  w.show();
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((w.frameGeometry().center() - centre).manhattanLength(), 2);
}

// Every control the form places is there, of its kind, in its place and
// with its caption. A label keeps the form's size or takes its text's, as
// each page is seen.
TEST(FormMainTest, EveryControlIsWhereTheFormPutsIt) {
  WindowFixture f;
  TFormMain& window = f.Create(RealUdp());
  window.show();
  auto* pages = f.Control<QTabWidget>("PageControl1");
  for (int i = pages->count() - 1; i >= 0; --i) pages->setCurrentIndex(i);
  const std::vector<FormControl> controls = FormControls();
  ASSERT_GE(controls.size(), 30u) << "the form was not read";
  for (const FormControl& c : controls) {
    SCOPED_TRACE(c.Name.toStdString());
    auto* w = f.Control<QWidget>(c.Name.toLatin1().constData());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(QString::fromLatin1(w->metaObject()->className()), c.Class);
    EXPECT_EQ(w->pos(), c.Geometry.topLeft());
    if (qobject_cast<QLabel*>(w) == nullptr) {
      EXPECT_EQ(w->size(), c.Geometry.size());
    } else {
      EXPECT_TRUE(w->size() == c.Geometry.size() || w->size() == w->sizeHint());
    }
    // The automatic page's status is set apart below: the form's reader
    // drops a text made only of blanks.
    if (c.Text && c.Name != "LabelAuto") {
      EXPECT_EQ(TextOf(w), *c.Text);
    }
  }
  EXPECT_EQ(f.Control<QLabel>("LabelAuto")->text(), k25Blanks);
}

TEST(FormMainTest, PagesInOrderWithTheirCaptions) {
  WindowFixture f;
  f.Create(RealUdp());
  auto* pages = f.Control<QTabWidget>("PageControl1");
  ASSERT_EQ(pages->count(), 3);
  const char* names[] = {"TabSheetSNTP", "TabSheetGPS", "Automatique"};
  const char* titles[] = {"SNTP ( Internet )", "GPS ( Recepteur )", "Automatique"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages->widget(i)->objectName(), names[i]);
    EXPECT_EQ(pages->tabText(i), titles[i]);
  }
  EXPECT_EQ(pages->currentIndex(), 0);
}

TEST(FormMainTest, ControlSettingsAtStart) {
  WindowFixture f;
  TFormMain& w = f.Create(RealUdp());

  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  EXPECT_FALSE(servers->isEditable());
  ASSERT_EQ(servers->count(), 27);
  EXPECT_EQ(servers->currentIndex(), 15);
  EXPECT_TRUE(servers->itemText(15).contains(".fr"));
  EXPECT_TRUE(servers->itemText(7).startsWith(' '));
  EXPECT_TRUE(servers->itemText(10).endsWith("   "));
  EXPECT_FALSE(servers->itemText(10).endsWith("    "));
  EXPECT_TRUE(f.Control<QComboBox>("ComboBoxGPS")->isEditable());

  auto* gps = f.Control<QToolButton>("BpGPS");
  EXPECT_TRUE(gps->isCheckable());
  EXPECT_FALSE(gps->isChecked());
  // Its hint's first line; this machine of fakes has no serial port, which
  // the next line says.
  EXPECT_EQ(gps->toolTip().split(QLatin1Char('\n')).front(),
            "Activer acces au gps pour le locator ");
  const QIcon lamp = gps->icon();
  EXPECT_NE(lamp.pixmap(10, 10, QIcon::Normal, QIcon::Off).toImage(),
            lamp.pixmap(10, 10, QIcon::Normal, QIcon::On).toImage());

  const char* radios[] = {"RadioButtonOff", "RadioButtonSNTP", "RadioButtonGps"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = f.Control<QRadioButton>(radios[i]);
    EXPECT_EQ(radio->property("tag").toInt(), i + 1);
    EXPECT_EQ(radio->isChecked(), i == 0);
  }

  auto* period = f.Control<QLineEdit>("EditTimer");
  EXPECT_EQ(period->maxLength(), 2);
  QString text = QStringLiteral("1a");
  int at = 0;
  EXPECT_EQ(period->validator()->validate(text, at), QValidator::Invalid);
  text = QStringLiteral("42");
  EXPECT_EQ(period->validator()->validate(text, at), QValidator::Acceptable);

  // Every control a user acts on is a tab stop, the tab bar included (the
  // keyboard tests follow the order).
  for (const char* name :
       {"PageControl1", "BpMiseHeureSNTP", "BpMiseHeureGPS", "ComboBoxGPS", "EditTimer"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(f.Control<QWidget>(name)->focusPolicy() & Qt::TabFocus);
  }
  EXPECT_TRUE(f.Control<QTabWidget>("PageControl1")->tabBar()->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(f.Control<QPushButton>("BpMiseHeureSNTP")->icon().isNull());
  EXPECT_FALSE(f.Control<QPushButton>("BpMiseHeureGPS")->icon().isNull());

  EXPECT_FALSE(w.TimerAuto.Enabled());
  EXPECT_EQ(w.TimerAuto.Interval(), 10'000);
  EXPECT_EQ(w.IdSNTP1.Port, 123);
}

TEST(FormMainTest, LabelsCarryTheirColoursAndFonts) {
  WindowFixture f;
  f.Create(RealUdp());
  struct Row {
    const char* Name;
    QColor Colour;
    bool Bold;
    bool Italic;
    int PixelSize;
  };
  const Row rows[] = {
      {"Label1", QColor(0x80, 0, 0), false, true, 11},
      {"LabeGpslEtat", QColor(0, 0x80, 0), true, false, 16},
      {"LabelHeureUTCCGA", QColor(0, 0, 0xFF), true, false, 13},
      {"LabelGpsDate", QColor(0, 0, 0xFF), true, false, 13},
      {"LabelTitre", QColor(0x80, 0, 0x80), true, false, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    auto* label = f.Control<QLabel>(r.Name);
    label->ensurePolished();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), r.Colour);
    EXPECT_EQ(label->font().bold(), r.Bold);
    EXPECT_EQ(label->font().italic(), r.Italic);
    EXPECT_EQ(label->font().pixelSize(), r.PixelSize);
  }
  EXPECT_EQ(f.Control<QLabel>("LabelServeur")->font().pixelSize(), 11);
}

// A desktop may give some kinds of control a font of their own; the
// window's controls all take the window's font all the same, but for the
// labels whose style gives them one (above).
TEST(FormMainTest, EveryControlTakesTheWindowsFontWhateverTheDesktopsFonts) {
  QFont large = QApplication::font();
  large.setPixelSize(20);
  const char* kinds[] = {"QTabBar",   "QPushButton", "QToolButton",  "QLabel",    "QComboBox",
                         "QLineEdit", "QGroupBox",   "QRadioButton", "QTabWidget"};
  for (const bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "our style" : "standard look");
    for (const char* kind : kinds) QApplication::setFont(large, kind);
    FakeDialogs dialogs;
    if (styled) {
      ASSERT_TRUE(ApplyStyle(*qApp, QString::fromLatin1(kStyleName), dialogs));
    }
    WindowFixture f;
    TFormMain& w = f.Create(RealUdp());
    w.show();
    for (QWidget* control : w.findChildren<QWidget*>()) {
      if (!control->styleSheet().isEmpty()) continue;
      SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
      control->ensurePolished();
      EXPECT_EQ(control->font().pixelSize(), 11);
    }
    qApp->setStyleSheet(QString());
  }
}

struct CreationCase {
  const char* Name;
  bool Connected;
  bool Raises;
  bool SntpEnabled;
};

TEST(FormMainTest, CreationStepsSetTheButtonsFromTheConnectionState) {
  const CreationCase cases[] = {
      {"connected", true, false, true},
      {"not connected", false, false, false},
      // The error is shown, and the button keeps its initial state.
      {"state unreadable", false, true, true},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WindowFixture f;
    f.Connection.Answer = c.Connected;
    f.Connection.Raise = c.Raises;
    TFormMain& w = f.Create(RealUdp());
    EXPECT_EQ(f.Control<QPushButton>("BpMiseHeureSNTP")->isEnabled(), c.SntpEnabled);
    EXPECT_FALSE(f.Control<QPushButton>("BpMiseHeureGPS")->isEnabled());
    EXPECT_FALSE(w.GpsSetPending);
    EXPECT_EQ(f.Control<QToolButton>("BpGPS")->toolTipDuration(), 10'000);
    if (c.Raises) {
      ASSERT_EQ(f.Dialogs.Boxes.size(), 1u);
      EXPECT_EQ(f.Dialogs.Boxes[0].Kind, "error");
      EXPECT_EQ(f.Dialogs.Boxes[0].Text, "Impossible de trouver cette fonction dans la DLL");
    } else {
      EXPECT_TRUE(f.Dialogs.Boxes.empty());
    }
  }
}

// The machine's own connection state, pointed at routing tables that do not
// exist: the system cannot tell, the error is shown and the Internet button
// stays offered.
TEST(FormMainTest, UnreadableRoutingTablesAtCreationLeaveTheInternetButtonEnabled) {
  WindowFixture f;
  TRoutingTableState missing({"/nonexistent/route", "/nonexistent/ipv6_route", "/nonexistent"});
  TFormMain w(
      TFormPlatform{f.Limited, f.Zone, RealUdp(), missing, f.Dialogs, f.Monotonic, *GpsNmea});
  EXPECT_TRUE(w.findChild<QPushButton*>("BpMiseHeureSNTP")->isEnabled());
  ASSERT_EQ(f.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(f.Dialogs.Boxes[0].Kind, "error");
  EXPECT_EQ(f.Dialogs.Boxes[0].Text, "Impossible de trouver cette fonction dans la DLL");
}

// A clock that refuses every setting and keeps the reason of its last one,
// as the helper's clock does: no right for a time in an even minute, no
// helper for one in an odd minute.
class ReasonedRefusals : public ISystemClock {
 public:
  TDateTime NowUtc() const override { return RealNowUtc(); }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds) override {
    last_ = utc.Minute % 2 == 0 ? TClockRefusal::NoRight : TClockRefusal::NoSetter;
    return false;
  }
  TClockRefusal LastRefusal() const override { return last_; }

 private:
  std::atomic<TClockRefusal> last_{TClockRefusal::Other};
};

// The Internet command sets the clock from its exchange's thread while the
// GPS page may set it from the window's: each setting's refusal is its own,
// never the one the other thread's setting left in the shared clock.
TEST(FormMainTest, ASettingsRefusalIsItsOwnWhateverTheOtherThreadSets) {
  WindowFixture f;
  ReasonedRefusals clock;
  TFormMain w(
      TFormPlatform{clock, f.Zone, RealUdp(), f.Connection, f.Dialogs, f.Monotonic, *GpsNmea});
  std::atomic<int> wrong{0};
  const auto settings = [&](int minute, TClockRefusal expected) {
    const TDateTime utc = EncodeDateTime({2030, 6, 1, 12, minute, 0, 0});
    for (int i = 0; i < 200'000; ++i) {
      TClockRefusal refusal = TClockRefusal::Other;
      if (w.MiseHeure(utc, true, kUncertaintyUnknown, refusal) || refusal != expected) ++wrong;
    }
  };
  std::thread odd(settings, 1, TClockRefusal::NoSetter);
  settings(2, TClockRefusal::NoRight);
  odd.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(FormMainTest, DecimalSeparatorIsAPointWhateverTheLocale) {
  const ScopedLocale fr("fr_FR.UTF-8");
  if (!fr.Active()) {
    TALVIK_PREREQUISITE_MISSING()
        << "locale fr_FR.UTF-8 not generated (scripts/deps.sh test makes it)";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const ScopedQtLocale qtFr(QLocale(QLocale::French, QLocale::France));

  WindowFixture f;
  f.Create(RealUdp());
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(QLocale().decimalPoint(), ".");
  EXPECT_EQ(QLocale().toString(4807.038, 'f', 3), "4807.038");
  EXPECT_DOUBLE_EQ(StrToFloatDef("4807.038", 0), 4807.038);
  EXPECT_EQ(FormatFixed(48.1173, 6), "48.117300");
}

TEST(FormMainTest, MiseHeureConvertsLocalTimeWithTheZoneInForce) {
  struct Row {
    const char* Name;
    TZoneState State;
    bool GpsTime;
    int UtcHour;
  };
  const Row rows[] = {
      {"standard time", TZoneState::Standard, false, 11},
      {"daylight time", TZoneState::Daylight, false, 10},
      {"already UTC", TZoneState::Standard, true, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    WindowFixture f;
    f.Zone.Info = CentralEurope(r.State);
    TFormMain& w = f.Create(RealUdp());
    ASSERT_TRUE(w.MiseHeure(EncodeDate(2026, 1, 15) + EncodeTime(12, 0, 0, 250), r.GpsTime));
    const TCalendarTime expected{2026, 1, 15, r.UtcHour, 0, 0, 250};
    ASSERT_EQ(f.Clock.Writes().size(), 1u);
    EXPECT_EQ(f.Clock.Writes()[0], expected);
  }
}

// --- The Internet command against a time server of the test's own. ---

// The server listens on port 123, as time servers do. Binding that port
// takes root, which the test has without any right on the machine in a user
// namespace of its own; its network there is a loopback of its own, so the
// cases run in a child started in those namespaces.
constexpr char kInternetChildMarker[] = "TALVIK_INTERNET_CHILD";
constexpr char kServer[] = "127.0.0.77";
constexpr double kServerAhead = 3600.0;  // the server's clock is one hour ahead
// The server answers 0.5 s after taking the request (T3 = T2 + 0.5 s). The
// first setting, T1 + offset + delay, is the server's time when it took the
// request, half a second old when it is set; the second, the second
// answer's T3, is the server's time as it is sent.
constexpr double kServerHolds = 0.5;

using Reply = LoopbackSntpServer::Reply;

struct SntpCase {
  const char* Name;
  std::vector<Reply> Script;
  int Accepted;  // clock writes the system accepts
  std::size_t Writes;
  const char* Status;  // nullptr: "Mise a l'heure a " and the time
};

void RunInternetCommandCases() {
  const SntpCase cases[] = {
      {"both answers usable", {Reply::Good, Reply::Good}, 1'000'000, 2, nullptr},
      {"first answer unusable", {Reply::Stratum0}, 1'000'000, 0, "ECHEC acces au serveur SNTP"},
      {"second answer unusable",
       {Reply::Good, Reply::Stratum0},
       1'000'000,
       1,
       "ECHEC de la mise a l'heure "},
      {"second write refused", {Reply::Good, Reply::Good}, 1, 1, "ECHEC de la mise a l'heure "},
      // The server answered: the failure is the clock's, not the server's.
      {"first write refused", {Reply::Good}, 0, 0, "ECHEC de la mise a l'heure "},
  };
  for (const SntpCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LoopbackSntpServer server(kServer, kServerAhead, kServerHolds, c.Script);
    ASSERT_TRUE(server.Running()) << server.Error();
    WindowFixture f;
    f.Limited.Accepted = c.Accepted;
    TFormMain& w = f.Create(RealUdp());
    auto* servers = f.Control<QComboBox>("ComboBoxSntp");
    servers->addItem(QStringLiteral(" 127.0.0.77 "));
    servers->setCurrentIndex(servers->count() - 1);

    const auto start = std::chrono::steady_clock::now();
    f.Control<QPushButton>("BpMiseHeureSNTP")->click();
    ASSERT_TRUE(f.FinishInternetCommand());
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const TDateTime realAfter = RealNowUtc();

    EXPECT_TRUE(f.Dialogs.Boxes.empty());
    const auto writes = f.Clock.Writes();
    ASSERT_EQ(writes.size(), c.Writes);
    // Each setting, against the real clock after the command, which came
    // `took` after the first request: the first is at least the hold behind
    // the server's clock then, the second at most what the command took
    // after both holds.
    const double lowest[] = {kServerAhead - took - 0.1,
                             kServerAhead - took + 2 * kServerHolds - 0.1};
    const double highest[] = {kServerAhead - kServerHolds + 0.1, kServerAhead + 0.1};
    // How sure each setting is, told to the clock with it: the first, half
    // the round trip plus the hold, the second, the server's transmit time
    // as it came, the whole trip; each with 2 ms of stamps cut to the
    // millisecond. The trip is the hold and the little the loopback adds.
    const double uncertain[] = {kServerHolds + 0.002, 0.002};
    const auto uncertainties = f.Clock.Uncertainties();
    ASSERT_EQ(uncertainties.size(), writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "first setting" : "second setting");
      const double written = (EncodeDateTime(writes[i]) - realAfter) * kSecondsPerDay;
      EXPECT_GE(written, lowest[i]);
      EXPECT_LE(written, highest[i]);
      EXPECT_NEAR(std::chrono::duration<double>(uncertainties[i]).count(), uncertain[i], 0.2);
    }
    const QString status = f.Control<QLabel>("LabelSntp")->text();
    if (c.Status != nullptr) {
      EXPECT_EQ(status, QString::fromUtf8(c.Status));
    } else {
      // The local time now, on the clock just set: one of two seconds.
      const TDateTime now = f.Zone.UtcToLocal(f.Clock.NowUtc());
      const QString prefix = QStringLiteral("Mise a l'heure a ");
      EXPECT_TRUE(status == prefix + LongTimeText(now) ||
                  status == prefix + LongTimeText(now - 1.0 / kSecondsPerDay))
          << status.toStdString();
    }
    EXPECT_EQ(f.Control<QLabel>("LabelAuto")->text(), status);
    EXPECT_EQ(w.IdSNTP1.Host, kServer);
    EXPECT_EQ(w.IdSNTP1.Port, 123);
  }
}

[[maybe_unused]] const bool kInternetChild = RegisterChildTest(
    "FormMainSntpChild", "InternetCommandSetsTheClockAndShowsTheResult", kInternetChildMarker, [] {
      ASSERT_TRUE(BringLoopbackUp()) << "the namespace's loopback stays down";
      RunInternetCommandCases();
      std::printf("CHILD-INTERNET-COMMAND-RAN\n");
    });

TEST(FormMainSntpTest, InternetCommandSetsTheClockAndShowsTheResult) {
  ExpectChildrenRunInPrivateNetwork("FormMainSntpChild", kInternetChildMarker, "CHILD-INTERNET-COMMAND-RAN");
}

TEST(FormMainSntpTest, HostNamesAreTrimmedAndAnEmptyBoxUsesEntry15) {
  struct Row {
    const char* Name;
    int Entry;  // -1: the box is empty
    const char* Asked;
    int SelectedAfter;
  };
  const Row rows[] = {
      {"leading blank", 7, "ntp0.fau.de", 7},
      {"three trailing blanks", 10, "de.pool.ntp.org", 10},
      {"empty box", -1, "ntp.univ-lyon1.fr", 15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    auto asked = std::make_shared<std::vector<std::string>>();
    WindowFixture f;
    f.Create(std::make_unique<UnknownHostUdp>(asked));
    auto* servers = f.Control<QComboBox>("ComboBoxSntp");
    servers->setCurrentIndex(r.Entry);
    ASSERT_EQ(servers->currentText().isEmpty(), r.Entry < 0);

    f.Control<QPushButton>("BpMiseHeureSNTP")->click();
    ASSERT_TRUE(f.FinishInternetCommand());

    ASSERT_EQ(asked->size(), 1u);
    EXPECT_EQ((*asked)[0], r.Asked);
    EXPECT_EQ(servers->currentIndex(), r.SelectedAfter);
  }
}

TEST(FormMainSntpTest, UnknownHostShowsTheErrorAndLeavesTheLabels) {
  auto asked = std::make_shared<std::vector<std::string>>();
  WindowFixture f;
  f.Create(std::make_unique<UnknownHostUdp>(asked));
  f.Control<QLabel>("LabelSntp")->setText(QStringLiteral("avant"));
  f.Control<QLabel>("LabelAuto")->setText(QStringLiteral("avant aussi"));

  f.Control<QPushButton>("BpMiseHeureSNTP")->click();
  ASSERT_TRUE(f.FinishInternetCommand());

  ASSERT_EQ(f.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(f.Dialogs.Boxes[0].Kind, "error");
  EXPECT_NE(f.Dialogs.Boxes[0].Text.find("Hôte non trouvé."), std::string::npos);
  EXPECT_EQ(f.Control<QLabel>("LabelSntp")->text(), "avant");
  EXPECT_EQ(f.Control<QLabel>("LabelAuto")->text(), "avant aussi");
  EXPECT_TRUE(f.Clock.Writes().empty());
}

}  // namespace
}  // namespace talvik::test
