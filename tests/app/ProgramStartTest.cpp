#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/Program.h"
#include "gps/GpsNmea.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

// Message boxes that also note whether the program's style was in force
// when each was shown.
class StyleWatchingDialogs : public FakeDialogs {
 public:
  std::vector<bool> Styled;
  void Error(const std::string& text) override {
    Styled.push_back(!qApp->styleSheet().isEmpty());
    FakeDialogs::Error(text);
  }
  void Warning(const std::string& text) override {
    Styled.push_back(!qApp->styleSheet().isEmpty());
    FakeDialogs::Warning(text);
  }
};

// The program's own start on a machine whose connection state cannot be
// read, by a user who may not set the clock: the creation steps' error and
// the warning both come in the program's style, and the window opens in it.
TEST(ProgramStartTest, EveryMessageFromTheWindowsCreationOnWearsTheStyle) {
  GpsReceiverFixture rx;
  FakeClock clock;
  FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
  FakeConnectionState connection;
  connection.Raise = true;
  StyleWatchingDialogs dialogs;
  TSteadyClock monotonic;

  bool styledWhenShown = false;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(FormMain, nullptr);
    styledWhenShown = FormMain->isVisible() && !qApp->styleSheet().isEmpty();
    FormMain->close();
  });
  const int status = RunTalvikTime(
      *qApp,
      {{clock, zone, std::make_unique<UnknownHostUdp>(std::make_shared<std::vector<std::string>>()),
        connection, dialogs, monotonic, *GpsNmea},
       rx.Sysfs.Table(),
       "Pas le droit de régler l'horloge"});

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(styledWhenShown);
  ASSERT_EQ(dialogs.Boxes.size(), 2u);
  EXPECT_EQ(dialogs.Boxes[0].Kind, "error");
  EXPECT_EQ(dialogs.Boxes[1].Kind, "warning");
  EXPECT_EQ(dialogs.Styled, (std::vector<bool>{true, true}));

  // The next test needs the program's link again, and the standard look.
  CreateGpsNmea();
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace talvik::test
