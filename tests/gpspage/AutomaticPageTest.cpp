/*
 * Plays sequences of user actions on the GPS page's automatic mode and compares the state they
 * leave behind. Each table row holds a list of Action functions, run in order on a window made for
 * that row, then the expected timer, request count, clock writes, link, label and message box.
 * Timer ticks are fired by hand, so a period of minutes costs no waiting. The order of steps is
 * what is being tested: the same mode chosen with the link open or closed, or before or after a
 * period is typed, ends differently.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <functional>
#include <vector>

#include "app/FormMain.h"
#include "gps/GpsNmea.h"
#include "tests/gpspage/GpsPageFixture.h"

namespace talvik::test {
namespace {

using Action = std::function<void(GpsPageFixture&)>;

// Uses click() and not setChecked(), so the page's click handling runs as it does for a user. Only
// the pointer is captured, so the name must outlive the Action, as a string literal does.
Action Choose(const char* radio) {
  return [radio](GpsPageFixture& f) { f.Control<QRadioButton>(radio)->click(); };
}
// The text is a number of minutes, so "5" gives an interval of 300'000 ms. It takes effect when a
// mode is next chosen, not when it is set.
Action Period(const char* text) {
  return [text](GpsPageFixture& f) {
    // Set as a paste would, past the digits-only check.
    f.Control<QLineEdit>("EditTimer")->setText(QString::fromLatin1(text));
  };
}
// One tick of the automatic timer, fired at once.
void Tick(GpsPageFixture& f) { f.Window().TimerAuto.OnTimer(); }
// The button toggles: it opens a closed link and closes an open one, so its effect depends on the
// steps before it.
void ClickGps(GpsPageFixture& f) { f.Control<QToolButton>("BpGPS")->click(); }
// The A in the status field marks the data as valid. A failing ASSERT leaves only this helper, so
// the loop below has to check for it after each step.
void Fix(GpsPageFixture& f) {
  ASSERT_TRUE(f.Handle({"$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,150126,003.1,W"}));
}
// A position one second later than the sentence in Fix. The one row that expects a clock write
// sends it after the tick.
void Position(GpsPageFixture& f) {
  ASSERT_TRUE(f.Handle({"$GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"}));
}
// A port that does not exist, selected.
void MissingPort(GpsPageFixture& f) {
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  ports->addItem(QStringLiteral("COM99"));
  ports->setCurrentIndex(ports->count() - 1);
}

// The label in the rows that make an Internet request: the request fails, so their ClockWrites
// stay 0.
const char kNoServer[] = "ECHEC acces au serveur SNTP";
// The answer to a GPS command while no fix has been seen.
const char kNoFix[] = "Pas de Reception..(Fix)";
// The answer to a GPS command once a fix has been seen, even if the link was closed since.
const char kPending[] = "en cours....";
// The blanks at both ends belong to the compared text. The port is the one MissingPort selects.
const char kUnavailable[] = " Le port COM99 pour le GPS est indisponible ";

// The rows fill this by position, with no field names, so a field added or moved here shifts the
// values in each of them.
struct AutoRow {
  const char* Name;
  std::vector<Action> Steps;
  // What follows.
  const char* Checked;
  // Kept apart from Ticking, since a period of 0 leaves the timer enabled and yet not running.
  bool TimerEnabled;
  // In milliseconds. The row with the period "x" shows the starting value, 10'000, because the
  // text is rejected before an interval is set.
  int Interval;
  bool Ticking;
  // Choosing Par Internet counts as one request and each tick adds another: one choice and two
  // ticks make 3.
  int InternetCommands;
  std::size_t ClockWrites;
  bool LinkOpen;
  const char* LabelAuto;  // nullptr: the 25 blanks of the start
  const char* Box;        // nullptr: no message box
};

TEST(AutomaticPageTest, ModesDriveTheTimerAndTheCommands) {
  // The second and third rows belong together. With "5" typed, clicking the mode already chosen
  // keeps 60'000, while changing to Arret stores 5 x 60'000 = 300'000 even though the timer is
  // then off.
  const AutoRow rows[] = {
      {"Par Internet sets at once, then on each tick",
       {Choose("RadioButtonSNTP"), Tick, Tick},
       "RadioButtonSNTP",
       true,
       60'000,
       true,
       3,
       0,
       false,
       kNoServer,
       nullptr},
      {"choosing Par Internet again does nothing",
       {Choose("RadioButtonSNTP"), Period("5"), Choose("RadioButtonSNTP")},
       "RadioButtonSNTP",
       true,
       60'000,
       true,
       1,
       0,
       false,
       kNoServer,
       nullptr},
      {"a new period applies when a mode is chosen anew",
       {Choose("RadioButtonSNTP"), Period("5"), Choose("RadioButtonOff")},
       "RadioButtonOff",
       false,
       300'000,
       false,
       1,
       0,
       false,
       kNoServer,
       nullptr},
      {"an empty period counts as 1",
       {Period(""), Choose("RadioButtonSNTP")},
       "RadioButtonSNTP",
       true,
       60'000,
       true,
       1,
       0,
       false,
       kNoServer,
       nullptr},
      {"a period of 0 never ticks",
       {Period("0"), Choose("RadioButtonSNTP")},
       "RadioButtonSNTP",
       true,
       0,
       false,
       1,
       0,
       false,
       kNoServer,
       nullptr},
      {"a period that is no integer text changes nothing but the radio button",
       {Period("x"), Choose("RadioButtonSNTP")},
       "RadioButtonSNTP",
       false,
       10'000,
       false,
       0,
       0,
       false,
       nullptr,
       "''x'' n'est pas une valeur entière valide"},
      {"Par GPS with the link closed opens it and requests at once",
       {Choose("RadioButtonGps")},
       "RadioButtonGps",
       true,
       60'000,
       true,
       0,
       0,
       true,
       kNoFix,
       nullptr},
      {"Par GPS then sets the clock on the ticks once a fix is seen",
       {Choose("RadioButtonGps"), Fix, Tick, Position},
       "RadioButtonGps",
       true,
       60'000,
       true,
       0,
       1,
       true,
       kPending,
       nullptr},
      {"Par GPS with the link open in mode Arret changes nothing",
       {ClickGps, Choose("RadioButtonGps")},
       "RadioButtonGps",
       false,
       60'000,
       false,
       0,
       0,
       true,
       nullptr,
       nullptr},
      {"Par GPS with the link open after Par Internet: the ticks run the GPS command",
       {Choose("RadioButtonSNTP"), ClickGps, Choose("RadioButtonGps"), Tick},
       "RadioButtonGps",
       true,
       60'000,
       true,
       1,
       0,
       true,
       kNoFix,
       nullptr},
      {"the ticks of Par Internet run the command while its button is disabled",
       {ClickGps, Choose("RadioButtonSNTP"), Tick},
       "RadioButtonSNTP",
       true,
       60'000,
       true,
       2,
       0,
       true,
       kNoServer,
       nullptr},
      {"Arret stops the ticks and leaves the link open",
       {Choose("RadioButtonGps"), Choose("RadioButtonOff")},
       "RadioButtonOff",
       false,
       60'000,
       false,
       0,
       0,
       true,
       kNoFix,
       nullptr},
      {"closing the link keeps the mode: the ticks answer from the last fix",
       {Choose("RadioButtonGps"), Fix, ClickGps, Tick},
       "RadioButtonGps",
       true,
       60'000,
       true,
       0,
       0,
       false,
       kPending,
       nullptr},
      {"a failed opening in mode GPS returns to Arret",
       {MissingPort, Choose("RadioButtonGps")},
       "RadioButtonOff",
       false,
       60'000,
       false,
       0,
       0,
       false,
       nullptr,
       kUnavailable},
      {"a failed opening in mode Internet stops the ticks",
       {Choose("RadioButtonSNTP"), MissingPort, ClickGps},
       "RadioButtonSNTP",
       false,
       60'000,
       false,
       1,
       0,
       false,
       kNoServer,
       kUnavailable},
  };
  for (const AutoRow& r : rows) {
    SCOPED_TRACE(r.Name);
    // A window and fixture for each row, so that request counts, clock writes and boxes start from
    // nothing.
    GpsPageFixture f;
    TFormMain& w = f.Create();
    for (const Action& step : r.Steps) {
      step(f);
      // Stops the whole test when a step has failed, since the checks below would then compare a
      // state the row does not describe.
      ASSERT_FALSE(testing::Test::HasFatalFailure());
    }
    EXPECT_TRUE(f.Control<QRadioButton>(r.Checked)->isChecked());
    EXPECT_EQ(w.TimerAuto.Enabled(), r.TimerEnabled);
    EXPECT_EQ(w.TimerAuto.Interval(), r.Interval);
    EXPECT_EQ(w.TimerAuto.Running(), r.Ticking);
    EXPECT_EQ(*f.SntpRequests, r.InternetCommands);
    EXPECT_EQ(f.W.Clock.Writes().size(), r.ClockWrites);
    EXPECT_EQ(GpsNmea->Actif(), r.LinkOpen);
    // A label no command has written to still holds its 25 blanks, not an empty text.
    EXPECT_EQ(f.Text("LabelAuto"),
              r.LabelAuto != nullptr ? QString::fromUtf8(r.LabelAuto) : QString(25, ' '));
    if (r.Box != nullptr) {
      // Exactly one box, so a failure reported twice is caught as well; the ASSERT also guards the
      // index on the next line.
      ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
      EXPECT_EQ(f.W.Dialogs.Boxes[0].Text, r.Box);
    } else {
      EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
    }
    // Matters for the row that empties the field: the page must have put some text back.
    EXPECT_EQ(f.Control<QLineEdit>("EditTimer")->text().isEmpty(), false);
  }
}

}  // namespace
}  // namespace talvik::test
