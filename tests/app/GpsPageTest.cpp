#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/FormMain.h"
#include "app/QtUiBridge.h"
#include "app/TimeText.h"
#include "gps/GpsNmea.h"
#include "tests/support/ReferenceSentences.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

const std::string kGgaMunich = "$GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

std::string Rmc(const char* time, const char* status, const char* date) {
  return std::string("$GPRMC,") + time + "," + status + ",4807.038,N,01131.000,E,022.4,084.4," +
         date + ",003.1,W";
}

std::string Gga(const char* time) {
  return std::string("$GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
}

QColor UtcTimeColour(GpsPageFixture& f) {
  auto* label = f.Control<QLabel>("LabelHeureUTCCGA");
  label->ensurePolished();
  return label->palette().color(QPalette::WindowText);
}

void OpenLink(GpsPageFixture& f) {
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
}

void RequestSetting(GpsPageFixture& f) { f.Control<QPushButton>("BpMiseHeureGPS")->click(); }

// "Mise a l'heure a " and the local time now on the clock just set: one of
// two seconds.
void ExpectClockSetText(GpsPageFixture& f) {
  const QString shown = f.Text("LabelMiseHeureGPS");
  const TDateTime now = f.W.Zone.UtcToLocal(f.W.Clock.NowUtc());
  const QString prefix = QStringLiteral("Mise a l'heure a ");
  EXPECT_TRUE(shown == prefix + LongTimeText(now) ||
              shown == prefix + LongTimeText(now - 1.0 / kSecondsPerDay))
      << shown.toStdString();
}

// A setting was asked for and still waits: the clock has had `writes`
// writes, no more.
void ExpectStillPending(GpsPageFixture& f, std::size_t writes) {
  EXPECT_EQ(f.W.Clock.Writes().size(), writes);
  EXPECT_TRUE(f.Window().GpsSetPending);
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "en cours....");
}

// The setting waiting was made: the clock's last write, its `writes`th, set
// `utc`.
void ExpectSetTo(GpsPageFixture& f, std::size_t writes, const TCalendarTime& utc) {
  ASSERT_EQ(f.W.Clock.Writes().size(), writes);
  EXPECT_EQ(f.W.Clock.Writes().back(), utc);
  EXPECT_FALSE(f.Window().GpsSetPending);
  ExpectClockSetText(f);
}

TEST(GpsPageSetUpTest, FillsThePortListAndItsHintAndBindsTheLink) {
  GpsPageFixture f;
  f.Rx.Sysfs.AddSerial8250(0, 4);  // ttyS0 with a UART: COM1
  f.Create();

  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  ASSERT_EQ(ports->count(), 2);
  EXPECT_EQ(ports->itemText(0), "COM1");
  EXPECT_EQ(ports->itemText(1), "COM33");
  EXPECT_EQ(ports->currentIndex(), 0);

  std::string info;
  GpsNmea->ListerComPort(false, info);
  const QString hint = ports->toolTip();
  EXPECT_EQ(hint, QString::fromStdString(info).replace('\r', '\n'));
  EXPECT_FALSE(hint.contains('\r'));
  EXPECT_EQ(hint.count('\n'), 3);  // one line a port, between a blank first and last line
  EXPECT_TRUE(hint.contains("USB-Serial Controller")) << hint.toStdString();

  EXPECT_TRUE(GpsNmea->OnGpsStart() && GpsNmea->OnGpsStop() && GpsNmea->OnGPGGA() &&
              GpsNmea->OnGPGSA() && GpsNmea->OnGPGSV() && GpsNmea->OnGPRMC());
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

TEST(GpsPageSetUpTest, AListingErrorSkipsTheRemainingCreationSteps) {
  GpsPageFixture f;
  // A device whose product name cannot be read as text.
  f.Rx.Sysfs.AddUsbSerial("ttyUSB1", "1-3", "ftdi_sio", "188:1", "", "");
  std::filesystem::create_directories(f.Rx.Sysfs.SysfsRoot() +
                                      "/devices/pci0000:00/0000:00:14.0/usb1/1-3/product");
  f.W.Connection.Answer = false;
  TFormMain& w = f.Create();

  ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Kind, "error");
  EXPECT_EQ(f.W.Dialogs.Boxes[0].Text, "Type de données incorrect pour 'product'");
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  EXPECT_EQ(ports->count(), 0);
  EXPECT_TRUE(ports->toolTip().isEmpty());
  EXPECT_EQ(ports->toolTipDuration(), -1);
  EXPECT_TRUE(f.Control<QPushButton>("BpMiseHeureGPS")->isEnabled());
  EXPECT_TRUE(f.Control<QPushButton>("BpMiseHeureSNTP")->isEnabled());
  EXPECT_FALSE(w.GpsSetPending);
  // The link's events were bound before the listing.
  EXPECT_TRUE(GpsNmea->OnGPGGA());
}

TEST(GpsPageRoadTest, FixEnablesTheCommandAndTheNextGgaSetsTheClock) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  auto* button = f.Control<QPushButton>("BpMiseHeureGPS");
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  EXPECT_FALSE(button->isEnabled());

  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(UtcTimeColour(f), QColor(0, 0, 0x7F));  // 0x7F0000 as 0x00BBGGRR
  EXPECT_EQ(f.Text("LabelGpsDate"), ShortDateText(EncodeDate(2026, 6, 15)));

  RequestSetting(f);
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "en cours....");
  EXPECT_EQ(f.Text("LabelAuto"), "en cours....");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(w.GpsSetPending);

  ASSERT_TRUE(f.Handle({kGgaMunich}));
  // 2026-06-15 12:00:01.200 UTC, a summer date, while standard time is in
  // force now: the clock gets the receiver's UTC time, not one shifted by the
  // hour between the two offsets.
  ASSERT_EQ(f.W.Clock.Writes().size(), 1u);
  EXPECT_EQ(f.W.Clock.Writes()[0], (TCalendarTime{2026, 6, 15, 12, 0, 1, 200}));
  // As sure as a receiver's sentence read late allows.
  EXPECT_EQ(f.W.Clock.Uncertainties(), std::vector<std::chrono::microseconds>{kGpsTimeUncertainty});
  ExpectClockSetText(f);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(w.GpsSetPending);
  EXPECT_EQ(f.Text("LabelAuto"), "en cours....");

  // The system refuses the next setting.
  f.W.Limited.Accepted = 0;
  RequestSetting(f);
  ASSERT_TRUE(f.Handle({Gga("120002")}));
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "ECHEC de la mise a l'heure ");
  EXPECT_EQ(f.Text("LabelAuto"), "en cours....");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(w.GpsSetPending);
  EXPECT_EQ(f.W.Clock.Writes().size(), 1u);
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

struct GgaRow {
  const char* Name;
  std::string Sentence;
  // What the page shows afterwards.
  const char* Heartbeat;
  TTime Utc;
  const char* Latitude;
  const char* Longitude;
  const char* InUse;
  const char* Dilution;
  const char* Rating;
};

TEST(GpsPageDisplayTest, ShowsTimePositionSatellitesDilutionAndHeartbeat) {
  const GgaRow rows[] = {
      {"first decoded GGA", kReferenceGga, "\\", EncodeTime(12, 35, 19, 200), "48.117300° N",
       "11.516667° E", "8", "≈ ± 6 M", "Ideale"},
      {"second one, just before midnight",
       "$GPGGA,235959.900,3348.000,S,15112.500,W,1,12,2.5,10.0,M,20.0,M,,", "/",
       EncodeTime(0, 0, 0, 100), "33.800000° S", "151.208333° W", "12", "≈ ± 18 M", "Excellente"},
      {"without a fix: not decoded, nothing moves", "$GPGGA,002153.000,,,,,0,00,,,M,,M,,", "/",
       EncodeTime(0, 0, 0, 100), "33.800000° S", "151.208333° W", "12", "≈ ± 18 M", "Excellente"},
      {"an impossible time: the error is dropped",
       "$GPGGA,256000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", "/",
       EncodeTime(0, 0, 0, 100), "33.800000° S", "151.208333° W", "12", "≈ ± 18 M", "Excellente"},
      {"third decoded GGA", "$GPGGA,000001,4807.038,N,01131.000,E,2,05,6.5,545.4,M,46.9,M,,", "\\",
       EncodeTime(0, 0, 1, 200), "48.117300° N", "11.516667° E", "5", "≈ ± 46 M", "Faible"},
  };
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  for (const GgaRow& r : rows) {
    SCOPED_TRACE(r.Name);
    ASSERT_TRUE(f.Handle({r.Sentence}));
    EXPECT_EQ(f.Text("LabeGpslEtat"), QString::fromUtf8(r.Heartbeat));
    EXPECT_EQ(f.Text("LabelHeureUTCCGA"), LongTimeText(r.Utc));
    EXPECT_EQ(f.Text("LabelLatGA"), QString::fromUtf8(r.Latitude));
    EXPECT_EQ(f.Text("LabelLonGA"), QString::fromUtf8(r.Longitude));
    EXPECT_EQ(f.Text("LabelGpsSatInUse"), QString::fromUtf8(r.InUse));
    EXPECT_EQ(f.Text("LabelGpsDOP"), QString::fromUtf8(r.Dilution));
    EXPECT_EQ(f.Text("LabelGpsQualite"), QString::fromUtf8(r.Rating));
  }

  // Satellites in view, from GSV; GSA changes nothing.
  ASSERT_TRUE(f.Rx.Pty.Write(NmeaSentence(kReferenceGsa) +
                             NmeaSentence("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00")));
  EXPECT_TRUE(f.WaitUntil([&] { return f.Text("LabelGpsSatVisibles") == "11"; }));
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

TEST(GpsPageDisplayTest, LostFixGreysTheTimeAndRefusesTheCommand) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  auto* button = f.Control<QPushButton>("BpMiseHeureGPS");
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  ASSERT_TRUE(button->isEnabled());

  ASSERT_TRUE(f.Handle({Rmc("120001", "V", "160626")}));
  EXPECT_EQ(UtcTimeColour(f), QColor(0x7F, 0x7F, 0x7F));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(f.Text("LabelGpsDate"), ShortDateText(EncodeDate(2026, 6, 16)));
  w.TimerAutoTimer();  // mode "Arret": nothing
  w.BpMiseHeureGPSClick();
  EXPECT_EQ(f.Text("LabelMiseHeureGPS"), "Pas de Reception..(Fix)");
  EXPECT_EQ(f.Text("LabelAuto"), "Pas de Reception..(Fix)");
  EXPECT_FALSE(w.GpsSetPending);

  // A date that cannot be: the error is dropped, the page keeps its values.
  ASSERT_TRUE(f.Handle({Rmc("120002", "A", "000000")}));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(f.Text("LabelGpsDate"), ShortDateText(EncodeDate(2026, 6, 16)));
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

TEST(GpsPagePairingTest, AcrossMidnightTheGgaWaitsForTheNewDaysRmc) {
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Rmc("235959", "A", "311226")}));

  // The 200 ms carry the last position of the day into the next day.
  RequestSetting(f);
  ASSERT_TRUE(f.Handle({Gga("235959.900")}));
  ASSERT_EQ(f.W.Clock.Writes().size(), 1u);
  EXPECT_EQ(f.W.Clock.Writes()[0], (TCalendarTime{2027, 1, 1, 0, 0, 0, 100}));

  // The new day's first GGA comes before its RMC: no setting with the old
  // date.
  RequestSetting(f);
  ASSERT_TRUE(f.Handle({Gga("000000.000")}));
  ExpectStillPending(f, 1);

  ASSERT_TRUE(f.Handle({Rmc("000000", "A", "010127"), Gga("000001")}));
  ExpectSetTo(f, 2, {2027, 1, 1, 0, 0, 1, 200});
}

// The RMC sentences stop, or their date cannot be read, while the GGA
// sentences go on: a request a day later must not set the clock to the day
// of the last readable RMC.
TEST(GpsPagePairingTest, AStaleOrUnreadableDateIsNeverUsed) {
  using namespace std::chrono_literals;
  struct Row {
    const char* Name;
    std::vector<std::string> AfterTheFix;  // what comes after RMC 010000 A 311226
    std::chrono::seconds Waited;           // then the monotonic clock moves on
  };
  const Row rows[] = {
      {"RMC sentences stop for a day", {Gga("010000.500")}, 24h},
      {"RMC sentences stop for just over a minute", {}, 61s},
      {"RMC A with a date that cannot be read", {Rmc("010000.500", "A", "320126")}, 0s},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    GpsPageFixture f;
    f.Create();
    ASSERT_NO_FATAL_FAILURE(OpenLink(f));
    std::vector<std::string> stream{Rmc("010000", "A", "311226")};
    stream.insert(stream.end(), r.AfterTheFix.begin(), r.AfterTheFix.end());
    ASSERT_TRUE(f.Handle(stream));
    f.W.Monotonic.Advance(r.Waited);

    RequestSetting(f);
    ASSERT_TRUE(f.Handle({Gga("010001")}));
    ExpectStillPending(f, 0);

    // A fresh RMC A brings its own date, which the next GGA pairs with.
    ASSERT_TRUE(f.Handle({Rmc("010002", "A", "020127"), Gga("010003")}));
    ExpectSetTo(f, 1, {2027, 1, 2, 1, 0, 3, 200});
  }
}

// A position that waited over a second for the window (the window busy
// elsewhere) is that much behind: the setting waits for the next one.
TEST(GpsPagePairingTest, APositionThatWaitedOverASecondSetsNothing) {
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  RequestSetting(f);
  ASSERT_TRUE(f.Rx.Pty.Write(NmeaSentence(Gga("120001"))));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_TRUE(f.Handle({}));
  EXPECT_EQ(f.Text("LabelHeureUTCCGA"), LongTimeText(EncodeTime(12, 0, 1, 200)))
      << "shown all the same";
  ExpectStillPending(f, 0);

  ASSERT_TRUE(f.Handle({Gga("120002")}));
  ExpectSetTo(f, 1, {2026, 6, 15, 12, 0, 2, 200});
}

TEST(GpsPagePairingTest, ADateFromAnEarlierOpeningIsNeverUsed) {
  GpsPageFixture f;
  TFormMain& w = f.Create();
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Rmc("120000", "A", "150626")}));
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_FALSE(GpsNmea->Actif());

  // Closing keeps the fix status: a request waits for the next opening.
  RequestSetting(f);
  EXPECT_TRUE(w.GpsSetPending);
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  ASSERT_TRUE(f.Handle({Gga("120005")}));
  ExpectStillPending(f, 0);

  ASSERT_TRUE(f.Handle({Rmc("120006", "A", "160626"), Gga("120007")}));
  ExpectSetTo(f, 1, {2026, 6, 16, 12, 0, 7, 200});
}

// A receiver of several systems ($GN position and date, one GSV series per
// system) gives its time, its date and its position; a sentence it sends
// under two talkers in one cycle flips the heartbeat once and sets the
// clock once.
TEST(GpsPageTalkersTest, AMultiSystemReceiverGivesItsTimeAndCountsEachSystemOnce) {
  GpsPageFixture f;
  f.Create();
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  auto send = [&](const std::vector<std::string>& bodies, const char* satellites) {
    std::string bytes;
    for (const std::string& body : bodies) bytes += NmeaSentence(body);
    if (!f.Rx.Pty.Write(bytes)) return false;
    return GpsPageFixture::WaitUntil([&] { return f.Text("LabelGpsSatVisibles") == satellites; });
  };
  auto rmc = [](const char* talker, const char* time) {
    return std::string("$") + talker + "RMC," + time +
           ",A,4807.038,N,01131.000,E,0.0,0.0,150626,,,A";
  };
  auto gga = [](const char* talker, const char* time) {
    return std::string("$") + talker + "GGA," + time +
           ",4807.038,N,01131.000,E,1,12,0.9,545.4,M,46.9,M,,";
  };

  ASSERT_TRUE(send(
      {rmc("GN", "120000.00"), gga("GN", "120000.00"), "$GNGSA,A,3,04,05,,,,,,,,,,,2.5,0.9,2.1",
       "$GPGSV,2,1,08", "$GPGSV,2,2,08", "$GLGSV,1,1,05"},
      "13"));
  EXPECT_EQ(f.Text("LabelHeureUTCCGA"), LongTimeText(EncodeTime(12, 0, 0, 200)));
  EXPECT_EQ(f.Text("LabelGpsDate"), ShortDateText(EncodeDate(2026, 6, 15)));
  EXPECT_EQ(f.Text("LabelLatGA"), "48.117300° N");
  EXPECT_EQ(f.Text("LabelGpsSatInUse"), "12");
  EXPECT_EQ(f.Text("LabeGpslEtat"), "\\");
  EXPECT_TRUE(f.Control<QPushButton>("BpMiseHeureGPS")->isEnabled());

  RequestSetting(f);
  // The same cycle under GP and GN: one heartbeat, one setting.
  ASSERT_TRUE(send({rmc("GP", "120001.00"), rmc("GN", "120001.00"), gga("GP", "120001.00"),
                    gga("GN", "120001.00"), "$GPGSV,1,1,09", "$GLGSV,1,1,06"},
                   "15"));
  EXPECT_EQ(f.Text("LabeGpslEtat"), "/");
  ExpectSetTo(f, 1, {2026, 6, 15, 12, 0, 1, 200});
  ASSERT_TRUE(send({gga("GN", "120002.00"), "$GLGSV,1,1,07"}, "16"));
  EXPECT_EQ(f.Text("LabeGpslEtat"), "\\");
  EXPECT_EQ(f.W.Clock.Writes().size(), 1u);
}

TEST(GpsLinkLookTest, OpeningAndClosingSetTheButtonsFromTheLink) {
  struct Row {
    const char* Name;
    bool Connected;
    bool Raises;
    bool SntpEnabledAfter;
  };
  const Row rows[] = {
      {"connected", true, false, true},
      {"not connected", false, false, false},
      // The link drops the error: no box, and the button stays disabled.
      {"state unreadable", false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    GpsPageFixture f;
    f.Create();
    auto* gps = f.Control<QToolButton>("BpGPS");
    auto* ports = f.Control<QComboBox>("ComboBoxGPS");
    auto* sntp = f.Control<QPushButton>("BpMiseHeureSNTP");
    ASSERT_NO_FATAL_FAILURE(OpenLink(f));
    EXPECT_TRUE(gps->isChecked());
    EXPECT_FALSE(ports->isEnabled());
    EXPECT_FALSE(sntp->isEnabled());

    f.W.Connection.Answer = r.Connected;
    f.W.Connection.Raise = r.Raises;
    gps->click();
    EXPECT_FALSE(GpsNmea->Actif());
    EXPECT_FALSE(gps->isChecked());
    EXPECT_TRUE(ports->isEnabled());
    EXPECT_EQ(sntp->isEnabled(), r.SntpEnabledAfter);
    EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
  }
}

// The ways a user changes the latching button's state: the mouse, the
// space bar, and the two actions an assistive technology offers on it.
struct PressWay {
  const char* Name;
  std::function<void(QToolButton*)> Press;
};

QAccessibleActionInterface* AccessibleActions(QToolButton* button) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
  return accessible != nullptr ? accessible->actionInterface() : nullptr;
}

// Runs an action of the button's accessible interface, as an assistive
// technology does. Press, where offered, runs as an animated click.
void RunAccessibleAction(QToolButton* button, const QString& action) {
  QAccessibleActionInterface* actions = AccessibleActions(button);
  ASSERT_NE(actions, nullptr);
  actions->doAction(action);
}

const PressWay kPressWays[] = {
    {"click", [](QToolButton* b) { b->click(); }},
    {"space bar", [](QToolButton* b) { QTest::keyClick(b, Qt::Key_Space); }},
    {"accessible Toggle",
     [](QToolButton* b) { RunAccessibleAction(b, QAccessibleActionInterface::toggleAction()); }},
    {"accessible Press",
     [](QToolButton* b) { RunAccessibleAction(b, QAccessibleActionInterface::pressAction()); }},
};

TEST(GpsLinkLookTest, EveryWayOfPressingTheButtonOpensAndClosesTheLink) {
  for (const PressWay& way : kPressWays) {
    SCOPED_TRACE(way.Name);
    GpsPageFixture f;
    f.Create();
    auto* gps = f.Control<QToolButton>("BpGPS");
    ASSERT_NE(AccessibleActions(gps), nullptr);
    EXPECT_TRUE(
        AccessibleActions(gps)->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        << "a latching button is a toggle to assistive technologies";

    way.Press(gps);
    ASSERT_TRUE(GpsPageFixture::WaitUntil([] { return GpsNmea->Actif(); }));
    EXPECT_TRUE(gps->isChecked());
    EXPECT_FALSE(f.Control<QComboBox>("ComboBoxGPS")->isEnabled());

    way.Press(gps);
    ASSERT_TRUE(GpsPageFixture::WaitUntil([] { return !GpsNmea->Actif(); }));
    EXPECT_FALSE(gps->isChecked());
    EXPECT_TRUE(f.Control<QComboBox>("ComboBoxGPS")->isEnabled());
    EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
  }
}

TEST(GpsLinkLookTest, AFailedOpeningShowsTheButtonReleased) {
  for (const PressWay& way : kPressWays) {
    SCOPED_TRACE(way.Name);
    GpsPageFixture f;
    f.Create();
    auto* ports = f.Control<QComboBox>("ComboBoxGPS");
    ports->addItem(QStringLiteral("COM99"));
    ports->setCurrentIndex(1);
    // A typed name is not used: the port is the selected entry's.
    ports->setEditText(QStringLiteral("COM33"));
    auto* gps = f.Control<QToolButton>("BpGPS");

    way.Press(gps);

    ASSERT_TRUE(GpsPageFixture::WaitUntil([&] { return !f.W.Dialogs.Boxes.empty(); }));
    EXPECT_FALSE(GpsNmea->Actif());
    EXPECT_FALSE(gps->isChecked());
    ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(f.W.Dialogs.Boxes[0].Kind, "retry-cancel");
    EXPECT_EQ(f.W.Dialogs.Boxes[0].Text, " Le port COM99 pour le GPS est indisponible ");
    EXPECT_TRUE(ports->isEnabled());
  }
}

// The link's warning as the window's dialogs show it, running a command of
// its own first, as the warning's own event loop would let a press or a
// choice through.
class CommandingDialogs : public IDialogs {
 public:
  TDialogAnswer WarningRetryCancel(const std::string& text, const std::string& detail) override {
    if (std::function<void()> command = std::exchange(Next, nullptr)) command();
    return Inner->WarningRetryCancel(text, detail);
  }
  IDialogs* Inner = nullptr;
  std::function<void()> Next;
};

// Where a command reaches the window while the GPS button's own command
// runs: the events an opening processes before its start event, the
// warning of a port that cannot be opened (then Cancel), the events a
// closing processes before the port goes.
enum class Moment { Opening, Warning, Closing };

struct BusyRow {
  std::string Name;
  Moment When;
  std::function<void(GpsPageFixture&)> Command;
  // The automatic page afterwards.
  const char* Checked;
  bool TimerEnabled;
};

// Twice, as an impatient user or a double click does; an animated press
// runs to its end.
std::function<void(GpsPageFixture&)> PressTwice(const PressWay& way) {
  return [&way](GpsPageFixture& f) {
    auto* gps = f.Control<QToolButton>("BpGPS");
    for (int i = 0; i < 2; ++i) {
      way.Press(gps);
      EXPECT_TRUE(GpsPageFixture::WaitUntil([&] { return !gps->isDown(); }));
    }
  };
}

std::vector<BusyRow> BusyRows() {
  const struct {
    const char* Name;
    Moment When;
  } moments[] = {{"while opening", Moment::Opening},
                 {"during the port's warning", Moment::Warning},
                 {"while closing", Moment::Closing}};
  auto choose = [](const char* radio) {
    return [radio](GpsPageFixture& f) { f.Control<QRadioButton>(radio)->click(); };
  };
  std::vector<BusyRow> rows;
  for (const auto& m : moments) {
    const std::string when = std::string(" ") + m.Name;
    for (const PressWay& way : kPressWays) {
      rows.push_back({way.Name + when, m.When, PressTwice(way), "RadioButtonOff", false});
    }
    // Chosen while opening, the mode starts with the link's start event; a
    // failed opening then returns to "Arret"; while closing, the link is
    // still open and the choice waits for the next opening.
    rows.push_back({"Par GPS" + when, m.When, choose("RadioButtonGps"),
                    m.When == Moment::Warning ? "RadioButtonOff" : "RadioButtonGps",
                    m.When == Moment::Opening});
    // A failed opening stops the ticks of "Par Internet" too.
    rows.push_back({"Par Internet" + when, m.When, choose("RadioButtonSNTP"), "RadioButtonSNTP",
                    m.When != Moment::Warning});
    rows.push_back({"the window closed" + when, m.When,
                    [](GpsPageFixture& f) { f.Window().close(); }, "RadioButtonOff", false});
  }
  return rows;
}

// A command that arrives while the GPS button's command opens or closes the
// link neither runs a second opening or closing inside it nor is taken for
// a failed opening: the command in progress ends as it would have alone,
// and the button then shows the link's state and takes presses again.
TEST(GpsLinkBusyTest, ACommandWhileTheLinkOpensOrClosesChangesNothingOfIt) {
  for (const BusyRow& r : BusyRows()) {
    SCOPED_TRACE(r.Name);
    QtEventPump qtPump;
    CommandingPump pump(qtPump);
    CommandingDialogs dialogs;
    GpsPageFixture f;
    f.Create();
    dialogs.Inner = &f.W.Dialogs;
    TGpsPlatform platform = GpsNmea->Platform();
    platform.Pump = &pump;
    platform.Dialogs = &dialogs;
    GpsNmea->SetPlatform(std::move(platform));
    // The window's start and stop handlers, counted. The link keeps them
    // past this row: they hold their counts.
    auto starts = std::make_shared<int>(0);
    auto stops = std::make_shared<int>(0);
    auto counted = [](std::shared_ptr<int> count, TGpsPortEvent handler) -> TGpsPortEvent {
      return [count, handler](TGpsNmea& sender, const std::string& data) {
        ++*count;
        handler(sender, data);
      };
    };
    GpsNmea->SetOnGpsStart(counted(starts, GpsNmea->OnGpsStart()));
    GpsNmea->SetOnGpsStop(counted(stops, GpsNmea->OnGpsStop()));
    auto* gps = f.Control<QToolButton>("BpGPS");
    auto command = [&] { r.Command(f); };

    bool opensAtEnd = true;
    switch (r.When) {
      case Moment::Opening:
        pump.Next = command;
        gps->click();
        break;
      case Moment::Warning:
        // A port that does not exist, selected.
        f.Control<QComboBox>("ComboBoxGPS")->addItem(QStringLiteral("COM99"));
        f.Control<QComboBox>("ComboBoxGPS")->setCurrentIndex(1);
        dialogs.Next = command;
        gps->click();
        opensAtEnd = false;
        break;
      case Moment::Closing:
        ASSERT_NO_FATAL_FAILURE(OpenLink(f));
        pump.Next = command;
        gps->click();
        opensAtEnd = false;
        break;
    }

    EXPECT_FALSE(pump.Next || dialogs.Next) << "the command never came";
    EXPECT_EQ(*starts, r.When == Moment::Warning ? 0 : 1);
    EXPECT_EQ(*stops, r.When == Moment::Closing ? 1 : 0);
    EXPECT_EQ(GpsNmea->Actif(), opensAtEnd);
    EXPECT_EQ(gps->isChecked(), opensAtEnd);
    EXPECT_TRUE(gps->isEnabled());
    EXPECT_EQ(f.Control<QComboBox>("ComboBoxGPS")->isEnabled(), !opensAtEnd);
    EXPECT_TRUE(f.Control<QRadioButton>(r.Checked)->isChecked());
    EXPECT_EQ(f.Window().TimerAuto.Enabled(), r.TimerEnabled);
    EXPECT_EQ(f.W.Dialogs.Boxes.size(), r.When == Moment::Warning ? 1u : 0u)
        << "a second opening asked";

    // The button takes presses again.
    if (r.When == Moment::Warning) f.Control<QComboBox>("ComboBoxGPS")->setCurrentIndex(0);
    gps->click();
    EXPECT_EQ(GpsNmea->Actif(), !opensAtEnd);
    EXPECT_EQ(gps->isChecked(), !opensAtEnd);
  }
}

// The window made, shown and active on its GPS page, the link's event pump
// being `pump`.
void ShowGpsPage(GpsPageFixture& f, CommandingPump& pump) {
  TFormMain& w = f.Create();
  TGpsPlatform platform = GpsNmea->Platform();
  platform.Pump = &pump;
  GpsNmea->SetPlatform(std::move(platform));
  f.Control<QTabWidget>("PageControl1")->setCurrentWidget(f.Control<QWidget>("TabSheetGPS"));
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// The keyboard's way: Space on the button that has the focus. While its
// command runs no control holds the focus, so a second Space presses
// nothing; afterwards the focus is back on the button.
TEST(GpsLinkBusyTest, TheButtonKeepsTheKeyboardFocusThroughItsCommand) {
  QtEventPump qtPump;
  CommandingPump pump(qtPump);
  GpsPageFixture f;
  ASSERT_NO_FATAL_FAILURE(ShowGpsPage(f, pump));
  TFormMain& w = f.Window();
  // A control after the button in the focus chain, as after a fix: it must
  // not take the focus, nor the second Space, meanwhile.
  f.Control<QPushButton>("BpMiseHeureGPS")->setEnabled(true);
  auto* gps = f.Control<QToolButton>("BpGPS");
  gps->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(gps->hasFocus());

  for (const bool opening : {true, false}) {
    SCOPED_TRACE(opening ? "opening" : "closing");
    QWidget* focusDuring = gps;
    pump.Next = [&] {
      focusDuring = QApplication::focusWidget();
      QTest::keyClick(focusDuring != nullptr ? focusDuring : &w, Qt::Key_Space);
    };
    QTest::keyClick(gps, Qt::Key_Space);
    EXPECT_EQ(focusDuring, nullptr) << "held by " << focusDuring->objectName().toStdString();
    EXPECT_EQ(GpsNmea->Actif(), opening);
    EXPECT_EQ(gps->isChecked(), opening);
    EXPECT_EQ(QApplication::focusWidget(), gps);
  }
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// The focus the user moves while the command runs stays where the user put
// it: the button takes it back only from nobody.
TEST(GpsLinkBusyTest, TheFocusMovedDuringTheCommandStaysWhereTheUserPutIt) {
  QtEventPump qtPump;
  CommandingPump pump(qtPump);
  GpsPageFixture f;
  ASSERT_NO_FATAL_FAILURE(ShowGpsPage(f, pump));
  auto* gps = f.Control<QToolButton>("BpGPS");
  // The tab bar: a control that the opening itself leaves enabled (the
  // setting command waits for the receiver's right sentences).
  auto* elsewhere = f.Window().findChild<QTabBar*>();
  ASSERT_NE(elsewhere, nullptr);
  gps->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(gps->hasFocus());

  pump.Next = [&] { elsewhere->setFocus(Qt::TabFocusReason); };
  QTest::keyClick(gps, Qt::Key_Space);
  EXPECT_FALSE(pump.Next) << "the command never pumped";
  EXPECT_TRUE(GpsNmea->Actif());
  EXPECT_EQ(QApplication::focusWidget(), elsewhere);
}

// A disabled button takes no press, from an assistive technology neither.
TEST(GpsLinkBusyTest, TheDisabledButtonTakesNoPress) {
  GpsPageFixture f;
  f.Create();
  auto* gps = f.Control<QToolButton>("BpGPS");
  gps->setEnabled(false);
  for (const PressWay& way : kPressWays) {
    SCOPED_TRACE(way.Name);
    way.Press(gps);
    // A press taken would hold the button down until its click runs.
    EXPECT_TRUE(GpsPageFixture::WaitUntil([&] { return !gps->isDown(); }));
    EXPECT_FALSE(GpsNmea->Actif());
    EXPECT_FALSE(gps->isChecked());
  }
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

// The box stays editable, but what is typed into it never becomes an entry:
// Enter leaves the list as it is, and the button opens the listed port the
// box still reports as selected.
TEST(GpsPortBoxTest, EnterNeverAddsATypedName) {
  GpsPageFixture f;
  f.Create();
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  const int count = ports->count();
  ASSERT_EQ(ports->currentText(), "COM33");
  ASSERT_NE(ports->lineEdit(), nullptr);

  ports->lineEdit()->selectAll();
  QTest::keyClicks(ports->lineEdit(), QStringLiteral("COM7"));
  QTest::keyClick(ports->lineEdit(), Qt::Key_Return);

  EXPECT_EQ(ports->count(), count);
  EXPECT_EQ(ports->findText(QStringLiteral("COM7")), -1);
  EXPECT_EQ(ports->currentIndex(), 0);
  ASSERT_NO_FATAL_FAILURE(OpenLink(f));
  EXPECT_EQ(GpsNmea->Port(), 33);
  EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
}

}  // namespace
}  // namespace talvik::test
