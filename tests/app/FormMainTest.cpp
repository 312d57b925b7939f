#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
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
#include <chrono>
#include <clocale>
#include <cstdio>

#include "app/FormMain.h"
#include "app/Style.h"
#include "app/TimeText.h"
#include "common/NumberText.h"
#include "netstate/RoutingTableState.h"
#include "tests/app/AppFakes.h"
#include "tests/app/LoopbackSntpServer.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/ScopedQtLocale.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

std::unique_ptr<IUdpTransport> RealUdp() { return std::make_unique<PosixUdpTransport>(); }

const QString k25Blanks(25, QLatin1Char(' '));

struct ControlRow {
  const char* Name;
  const char* Class;
  QRect Geometry;  // width 0: sized by its text
  const char* Text;
};

// Every control of every page: kind, place and caption.
const ControlRow kControls[] = {
    {"PageControl1", "QTabWidget", {4, 4, 273, 209}, nullptr},
    {"Label1",
     "QLabel",
     {8, 3, 246, 78},
     "Ce programme et dedié uniquement a la mise a l'heure du pc, car a cause des protection UAC "
     "de windows, il faut autoriser l'acces administrateur qui ouvre l'acces a tout le systeme."},
    {"LabelServeur", "QLabel", {27, 73, 0, 0}, "Serveur :"},
    {"ComboBoxSntp", "QComboBox", {80, 70, 145, 22}, nullptr},
    {"BpMiseHeureSNTP", "QPushButton", {28, 108, 209, 25}, "  Mettre a le PC a l'heure"},
    {"LabelSntp", "QLabel", {3, 153, 259, 13}, "-----"},
    {"LabelPortSerie", "QLabel", {7, 10, 0, 0}, "Port serie du GPS : "},
    {"ComboBoxGPS", "QComboBox", {104, 7, 71, 21}, nullptr},
    {"BpGPS", "QToolButton", {182, 7, 52, 20}, "  GPS"},
    {"LabeGpslEtat", "QLabel", {244, 10, 10, 16}, "--"},
    {"GroupBoxCalc", "QGroupBox", {5, 32, 257, 147}, nullptr},
    {"LabelHeureUTC", "QLabel", {8, 6, 0, 0}, "UTC : "},
    {"LabelHeureUTCCGA", "QLabel", {48, 4, 0, 0}, "--:--:--"},
    {"LabelGpsDate", "QLabel", {148, 4, 0, 0}, "--/--/---- "},
    {"LabelLongitude", "QLabel", {8, 25, 0, 0}, "Lon. : "},
    {"LabelLonGA", "QLabel", {48, 25, 88, 13}, "---.------                "},
    {"LabelLatitude", "QLabel", {137, 25, 0, 0}, "Lat. : "},
    {"LabelLatGA", "QLabel", {171, 25, 0, 0}, "--.------"},
    {"LabelSepare", "QLabel", {29, 35, 0, 0}, "________________________________"},
    {"LabelPosF", "QLabel", {8, 56, 0, 0}, "Positionnement :"},
    {"LabelGpsDOP", "QLabel", {94, 56, 0, 0}, "-------"},
    {"LabelQualite", "QLabel", {137, 56, 0, 0}, "Qualité :"},
    {"LabelGpsQualite", "QLabel", {184, 56, 0, 0}, "----- "},
    {"LabelSatGPSt", "QLabel", {30, 74, 0, 0}, "Satellite(s) :"},
    {"LabelGpsSatInUse", "QLabel", {96, 73, 0, 0}, "--"},
    {"LabelGpsAcquis", "QLabel", {114, 74, 0, 0}, "acqui(s) sur"},
    {"LabelGpsSatVisibles", "QLabel", {181, 74, 0, 0}, "--"},
    {"LabelGpsVisible", "QLabel", {202, 74, 0, 0}, "visible(s)"},
    {"BpMiseHeureGPS", "QPushButton", {20, 93, 209, 25}, "  Mettre a le PC a l'heure"},
    {"LabelMiseHeureGPS", "QLabel", {6, 125, 246, 13}, " ------ "},
    {"LabelTitre", "QLabel", {4, 7, 0, 0}, "Mettre le PC a l'heure automatiquement "},
    {"LabelFaire", "QLabel", {19, 25, 0, 0}, "( Configurez les onglet precedents avant )"},
    {"RadioButtonOff", "QRadioButton", {24, 48, 113, 17}, "Arret"},
    {"RadioButtonSNTP", "QRadioButton", {24, 71, 113, 17}, "Par Internet"},
    {"RadioButtonGps", "QRadioButton", {24, 94, 113, 17}, "Par GPS"},
    {"Labeltouteles", "QLabel", {39, 120, 0, 0}, "Toutes les"},
    {"EditTimer", "QLineEdit", {103, 117, 53, 21}, "1"},
    {"Labelminutes", "QLabel", {162, 120, 0, 0}, "Minute(s)s"},
};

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

TEST(FormMainTest, EveryControlHasItsNameKindPlaceAndCaption) {
  WindowFixture f;
  f.Create(RealUdp());
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.Name);
    auto* w = f.Control<QWidget>(row.Name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), row.Class);
    EXPECT_EQ(w->pos(), row.Geometry.topLeft());
    if (row.Geometry.width() > 0) {
      EXPECT_EQ(w->size(), row.Geometry.size());
    }
    if (row.Text != nullptr) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(row.Text));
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
  EXPECT_EQ(gps->toolTip(), "Activer acces au gps pour le locator ");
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

  for (const char* name :
       {"PageControl1", "BpMiseHeureSNTP", "BpMiseHeureGPS", "ComboBoxGPS", "EditTimer"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(f.Control<QWidget>(name)->focusPolicy() & Qt::TabFocus);
  }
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
// The server answers 10 s after taking the request (T3 = T2 + 10 s), so that
// the first setting, T1 + offset + delay (5 s less than the server's clock),
// is told apart from T4 + offset (5 s more) and from the second setting, the
// second answer's T3 (10 s more).
constexpr double kServerHolds = 10.0;
constexpr double kFirstSettingAhead = kServerAhead - kServerHolds / 2;
constexpr double kSecondSettingAhead = kServerAhead + kServerHolds;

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
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const TDateTime realAfter = RealNowUtc();

    EXPECT_TRUE(f.Dialogs.Boxes.empty());
    const auto writes = f.Clock.Writes();
    ASSERT_EQ(writes.size(), c.Writes);
    // Each setting, against the real clock after the command; both were
    // made within it.
    const double ahead[] = {kFirstSettingAhead, kSecondSettingAhead};
    for (std::size_t i = 0; i < writes.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "first setting" : "second setting");
      const double written = (EncodeDateTime(writes[i]) - realAfter) * kSecondsPerDay;
      EXPECT_NEAR(written, ahead[i], took + 0.1);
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
  if (::access("/usr/bin/unshare", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (package util-linux) is missing";
  }
  const TCommandResult r =
      RunShell(PrivateNetworkCommand(SelfCommand("FormMainSntpChild.*", kInternetChildMarker)));
  if (r.Output.find("FormMainSntpChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "user and network namespaces not permitted here:\n"
                                  << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-INTERNET-COMMAND-RAN"), std::string::npos) << r.Output;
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

  ASSERT_EQ(f.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(f.Dialogs.Boxes[0].Kind, "error");
  EXPECT_NE(f.Dialogs.Boxes[0].Text.find("Hôte non trouvé."), std::string::npos);
  EXPECT_EQ(f.Control<QLabel>("LabelSntp")->text(), "avant");
  EXPECT_EQ(f.Control<QLabel>("LabelAuto")->text(), "avant aussi");
  EXPECT_TRUE(f.Clock.Writes().empty());
}

}  // namespace
}  // namespace talvik::test
