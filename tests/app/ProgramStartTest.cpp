#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <functional>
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
    WarnedOverTheWindow = FormMain != nullptr && FormMain->isVisible();
    FakeDialogs::Warning(text);
  }
  bool WarnedOverTheWindow = false;
};

// Runs the program over fakes: `whenShown` once its window is up, then the
// window closes. Returns the program's status.
int RunProgram(IAppDialogs& dialogs, IConnectionState& connection,
               const std::function<void()>& whenShown, std::string notice = {}) {
  GpsReceiverFixture rx;
  FakeClock clock;
  FakeTimeZone zone{CentralEurope(TZoneState::Standard)};
  TSteadyClock monotonic;
  QTimer::singleShot(0, [&] {
    if (FormMain == nullptr) return;
    whenShown();
    // After what the program itself asked of the loop's first pass (its
    // notice).
    QTimer::singleShot(0, FormMain, [] { FormMain->close(); });
  });
  const int status = RunTalvikTime(
      *qApp,
      {{clock, zone, std::make_unique<UnknownHostUdp>(std::make_shared<std::vector<std::string>>()),
        connection, dialogs, monotonic, *GpsNmea},
       rx.Sysfs.Table(),
       [&notice] { return notice; }});
  // The next run needs the program's link again.
  CreateGpsNmea();
  return status;
}

// The program's own start on a machine whose connection state cannot be
// read, by a user who may not set the clock: the creation steps' error and
// the warning both come in the program's style, the warning over the window
// shown, and the window opens in it.
TEST(ProgramStartTest, EveryMessageFromTheWindowsCreationOnWearsTheStyle) {
  FakeConnectionState connection;
  connection.Raise = true;
  StyleWatchingDialogs dialogs;
  bool styledWhenShown = false;
  const int status = RunProgram(
      dialogs, connection,
      [&] { styledWhenShown = FormMain->isVisible() && !qApp->styleSheet().isEmpty(); },
      "Pas le droit de régler l'horloge");
  qApp->setStyleSheet(QString());

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(styledWhenShown);
  ASSERT_EQ(dialogs.Boxes.size(), 2u);
  EXPECT_EQ(dialogs.Boxes[0].Kind, "error");
  EXPECT_EQ(dialogs.Boxes[1].Kind, "warning");
  EXPECT_EQ(dialogs.Styled, (std::vector<bool>{true, true}));
  EXPECT_TRUE(dialogs.WarnedOverTheWindow);
}

// Each page of the window as the program opens it, in turn.
std::vector<QImage> ProgramsPages() {
  FakeConnectionState connection;
  FakeDialogs dialogs;
  std::vector<QImage> pages;
  RunProgram(dialogs, connection, [&] {
    auto* control = FormMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    for (int i = 0; i < control->count(); ++i) {
      control->setCurrentIndex(i);
      pages.push_back(FormMain->grab().toImage());
    }
  });
  return pages;
}

// The style comes into force once the controls exist; the window looks as
// it would with the style in force before them, every control styled, the
// tabs and the window's own background included, also where the desktop's
// own style was another than the one the sheet refines.
TEST(ProgramStartTest, TheWindowLooksAsIfStyledFromTheStart) {
  FakeDialogs dialogs;
  ASSERT_TRUE(ApplyStyle(*qApp, QString::fromLatin1(kStyleName), dialogs));
  const std::vector<QImage> styledFirst = ProgramsPages();
  ASSERT_EQ(styledFirst.size(), 3u);

  for (const char* desktopStyle : {"Fusion", "Windows"}) {
    SCOPED_TRACE(desktopStyle);
    qApp->setStyleSheet(QString());
    QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(desktopStyle)));
    const std::vector<QImage> asTheProgramDoes = ProgramsPages();
    ASSERT_EQ(asTheProgramDoes.size(), 3u);
    for (std::size_t i = 0; i < styledFirst.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(styledFirst[i] == asTheProgramDoes[i]);
    }
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace talvik::test
