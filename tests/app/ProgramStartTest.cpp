#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/Program.h"
#include "app/Style.h"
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

// Each page of the window as the program opens it, in turn, then closed.
std::vector<QImage> ProgramsPages() {
  GpsReceiverFixture rx;
  FakeClock clock;
  FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
  FakeConnectionState connection;
  FakeDialogs dialogs;
  TSteadyClock monotonic;
  std::vector<QImage> pages;
  QTimer::singleShot(0, [&] {
    auto* control = FormMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    for (int i = 0; i < control->count(); ++i) {
      control->setCurrentIndex(i);
      pages.push_back(FormMain->grab().toImage());
    }
    FormMain->close();
  });
  RunTalvikTime(
      *qApp,
      {{clock, zone, std::make_unique<UnknownHostUdp>(std::make_shared<std::vector<std::string>>()),
        connection, dialogs, monotonic, *GpsNmea},
       rx.Sysfs.Table()});
  CreateGpsNmea();
  return pages;
}

// The style comes into force once the controls exist; the window looks as
// it would with the style in force before them, every control styled, the
// tabs and the window's own background included.
TEST(ProgramStartTest, TheWindowLooksAsIfStyledFromTheStart) {
  FakeDialogs dialogs;
  ASSERT_TRUE(ApplyStyle(*qApp, QString::fromLatin1(kStyleName), dialogs));
  const std::vector<QImage> styledFirst = ProgramsPages();
  qApp->setStyleSheet(QString());
  const std::vector<QImage> asTheProgramDoes = ProgramsPages();
  qApp->setStyleSheet(QString());

  ASSERT_EQ(styledFirst.size(), 3u);
  ASSERT_EQ(asTheProgramDoes.size(), 3u);
  for (std::size_t i = 0; i < styledFirst.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(styledFirst[i] == asTheProgramDoes[i]);
  }
}

}  // namespace
}  // namespace talvik::test
