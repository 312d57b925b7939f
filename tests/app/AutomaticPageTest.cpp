/*
 * Drives the window's automatic mode through short click sequences and compares the end state with
 * a table: timer, commands started, clock writes, GPS link, label and message box. Each row gets a
 * fixture and window of its own, and its steps are functions over that fixture, run in order. An
 * Internet command that a step started is finished before the next step runs. The expectations are
 * read once, after the last step, so a row describes where its sequence ends and not what it
 * passed through. Ticks are fired by hand, so no row waits for a real minute.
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
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using Action = std::function<void(GpsPageFixture&)>;

// The lambda keeps the pointer and not the text, so `radio` must live as long as the row, as a
// string literal does. The button may already be checked: one row chooses the same mode twice to
// show that the second click starts nothing.
Action Choose(const char* radio) {
  return [radio](GpsPageFixture& f) { f.Control<QRadioButton>(radio)->click(); };
}
// Writing the period does not touch the timer by itself. The rows expect the old interval until a
// different mode is chosen, so the place of this step in a sequence matters.
Action Period(const char* text) {
  return [text](GpsPageFixture& f) {
    // Set as a paste would, past the digits-only check.
    f.Control<QLineEdit>("EditTimer")->setText(QString::fromLatin1(text));
  };
}
// One tick of the automatic timer, fired at once.
void Tick(GpsPageFixture& f) { f.Window().TimerAuto.OnTimer(); }
// The button latches: a first click opens the link and a click while it is open closes it, so what
// this step does depends on the steps before it.
void ClickGps(GpsPageFixture& f) { f.Control<QToolButton>("BpGPS")->click(); }
// Status A in the sentence marks the fix as valid. A failed assertion here leaves only this
// helper, which is why the test's loop looks for fatal failures after each step.
void Fix(GpsPageFixture& f) {
  ASSERT_TRUE(f.Handle({"$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,150126,003.1,W"}));
}
// A position one second after Fix's sentence. The only row that expects a clock write ends with
// this step, after a tick has made the request.
void Position(GpsPageFixture& f) {
  ASSERT_TRUE(f.Handle({"$GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"}));
}
// A port that does not exist, selected.
void MissingPort(GpsPageFixture& f) {
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  ports->addItem(QStringLiteral("COM99"));
  // addItem appends, so the new entry is the last one: with two ports listed before, the count is
  // now 3 and the index 2. Adding it to a filled list does not select it.
  ports->setCurrentIndex(ports->count() - 1);
}

const char kNoServer[] = "ECHEC acces au serveur SNTP";
const char kNoFix[] = "Pas de Reception..(Fix)";
const char kPending[] = "en cours....";
// Compared whole, so the blanks at both ends belong to the text. The port's name must stay the one
// MissingPort adds.
const char kUnavailable[] = " Le port COM99 pour le GPS est indisponible ";

// One sequence and the state it must end in. The rows use designated initialisers, which must
// follow the order of declaration here, so a new field takes the same place in both.
struct AutoRow {
  const char* Name;
  std::vector<Action> Steps;
  // What follows.
  const char* Checked;
  // Not the same as Ticking: with a period of 0 the timer is enabled and yet does not run.
  bool TimerEnabled;
  // In milliseconds, from a period in minutes: "5" gives 5 x 60 x 1000 = 300'000. The 10'000 of
  // the row with "x" is the interval left when no period could be applied.
  int Interval;
  bool Ticking;
  // Counts the request made on choosing the mode as well as those of the ticks: one choice and two
  // ticks make 3.
  int InternetCommands;
  std::size_t ClockWrites;
  bool LinkOpen;
  const char* LabelAuto;  // nullptr: the 25 blanks of the start
  const char* Box;        // nullptr: no message box
};

// The third row shows how the period is taken: choosing Par Internet runs one command at 60'000
// ms, writing 5 changes nothing yet, and choosing Arret then takes 300'000 ms although it also
// turns the timer off.
TEST(AutomaticPageTest, ModesDriveTheTimerAndTheCommands) {
  const AutoRow rows[] = {
      {.Name = "Par Internet sets at once, then on each tick",
       .Steps = {Choose("RadioButtonSNTP"), Tick, Tick},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 3,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kNoServer,
       .Box = nullptr},
      {.Name = "choosing Par Internet again does nothing",
       .Steps = {Choose("RadioButtonSNTP"), Period("5"), Choose("RadioButtonSNTP")},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 1,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kNoServer,
       .Box = nullptr},
      {.Name = "a new period applies when a mode is chosen anew",
       .Steps = {Choose("RadioButtonSNTP"), Period("5"), Choose("RadioButtonOff")},
       .Checked = "RadioButtonOff",
       .TimerEnabled = false,
       .Interval = 300'000,
       .Ticking = false,
       .InternetCommands = 1,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kNoServer,
       .Box = nullptr},
      {.Name = "an empty period counts as 1",
       .Steps = {Period(""), Choose("RadioButtonSNTP")},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 1,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kNoServer,
       .Box = nullptr},
      {.Name = "a period of 0 never ticks",
       .Steps = {Period("0"), Choose("RadioButtonSNTP")},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = true,
       .Interval = 0,
       .Ticking = false,
       .InternetCommands = 1,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kNoServer,
       .Box = nullptr},
      {.Name = "a period that is no integer text changes nothing but the radio button",
       .Steps = {Period("x"), Choose("RadioButtonSNTP")},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = false,
       .Interval = 10'000,
       .Ticking = false,
       .InternetCommands = 0,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = nullptr,
       .Box = "''x'' n'est pas une valeur entière valide"},
      {.Name = "Par GPS with the link closed opens it and requests at once",
       .Steps = {Choose("RadioButtonGps")},
       .Checked = "RadioButtonGps",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 0,
       .ClockWrites = 0,
       .LinkOpen = true,
       .LabelAuto = kNoFix,
       .Box = nullptr},
      {.Name = "Par GPS then sets the clock on the ticks once a fix is seen",
       .Steps = {Choose("RadioButtonGps"), Fix, Tick, Position},
       .Checked = "RadioButtonGps",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 0,
       .ClockWrites = 1,
       .LinkOpen = true,
       .LabelAuto = kPending,
       .Box = nullptr},
      {.Name = "Par GPS with the link open in mode Arret changes nothing",
       .Steps = {ClickGps, Choose("RadioButtonGps")},
       .Checked = "RadioButtonGps",
       .TimerEnabled = false,
       .Interval = 60'000,
       .Ticking = false,
       .InternetCommands = 0,
       .ClockWrites = 0,
       .LinkOpen = true,
       .LabelAuto = nullptr,
       .Box = nullptr},
      {.Name = "Par GPS with the link open after Par Internet: the ticks run the GPS command",
       .Steps = {Choose("RadioButtonSNTP"), ClickGps, Choose("RadioButtonGps"), Tick},
       .Checked = "RadioButtonGps",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 1,
       .ClockWrites = 0,
       .LinkOpen = true,
       .LabelAuto = kNoFix,
       .Box = nullptr},
      {.Name = "the ticks of Par Internet run the command while its button is disabled",
       .Steps = {ClickGps, Choose("RadioButtonSNTP"), Tick},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 2,
       .ClockWrites = 0,
       .LinkOpen = true,
       .LabelAuto = kNoServer,
       .Box = nullptr},
      {.Name = "Arret stops the ticks and leaves the link open",
       .Steps = {Choose("RadioButtonGps"), Choose("RadioButtonOff")},
       .Checked = "RadioButtonOff",
       .TimerEnabled = false,
       .Interval = 60'000,
       .Ticking = false,
       .InternetCommands = 0,
       .ClockWrites = 0,
       .LinkOpen = true,
       .LabelAuto = kNoFix,
       .Box = nullptr},
      {.Name = "closing the link keeps the mode: the ticks answer from the last fix",
       .Steps = {Choose("RadioButtonGps"), Fix, ClickGps, Tick},
       .Checked = "RadioButtonGps",
       .TimerEnabled = true,
       .Interval = 60'000,
       .Ticking = true,
       .InternetCommands = 0,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kPending,
       .Box = nullptr},
      {.Name = "a failed opening in mode GPS returns to Arret",
       .Steps = {MissingPort, Choose("RadioButtonGps")},
       .Checked = "RadioButtonOff",
       .TimerEnabled = false,
       .Interval = 60'000,
       .Ticking = false,
       .InternetCommands = 0,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = nullptr,
       .Box = kUnavailable},
      {.Name = "a failed opening in mode Internet stops the ticks",
       .Steps = {Choose("RadioButtonSNTP"), MissingPort, ClickGps},
       .Checked = "RadioButtonSNTP",
       .TimerEnabled = false,
       .Interval = 60'000,
       .Ticking = false,
       .InternetCommands = 1,
       .ClockWrites = 0,
       .LinkOpen = false,
       .LabelAuto = kNoServer,
       .Box = kUnavailable},
  };
  for (const AutoRow& r : rows) {
    SCOPED_TRACE(r.Name);
    // Built inside the loop, so that the counts, the recorded boxes and the clock writes of one
    // row do not add to the next.
    GpsPageFixture f;
    TFormMain& w = f.Create();
    for (const Action& step : r.Steps) {
      step(f);
      // An ASSERT inside a step returns from that step only. Without this check the row would go
      // on from a state it never reached.
      ASSERT_FALSE(testing::Test::HasFatalFailure());
      // A step that started the Internet command: its result shown.
      ASSERT_TRUE(f.W.FinishInternetCommand());
    }
    EXPECT_TRUE(f.Control<QRadioButton>(r.Checked)->isChecked());
    EXPECT_EQ(w.TimerAuto.Enabled(), r.TimerEnabled);
    EXPECT_EQ(w.TimerAuto.Interval(), r.Interval);
    // Asked of the timer apart from Enabled, to tell a timer that is switched on from one that
    // will really fire.
    EXPECT_EQ(w.TimerAuto.Running(), r.Ticking);
    EXPECT_EQ(*f.SntpRequests, r.InternetCommands);
    EXPECT_EQ(f.W.Clock.Writes().size(), r.ClockWrites);
    EXPECT_EQ(GpsNmea->Actif(), r.LinkOpen);
    EXPECT_EQ(f.Text("LabelAuto"),
              r.LabelAuto != nullptr ? QString::fromUtf8(r.LabelAuto) : QString(25, ' '));
    if (r.Box != nullptr) {
      // Exactly one box, so a message shown twice fails too. It must be an ASSERT, since the next
      // line reads the first element.
      ASSERT_EQ(f.W.Dialogs.Boxes.size(), 1u);
      EXPECT_EQ(f.W.Dialogs.Boxes[0].Text, r.Box);
    } else {
      EXPECT_TRUE(f.W.Dialogs.Boxes.empty());
    }
    // Matters for the row that empties the period: by the end the box must hold text again.
    EXPECT_EQ(f.Control<QLineEdit>("EditTimer")->text().isEmpty(), false);
  }
}

}  // namespace
}  // namespace talvik::test
