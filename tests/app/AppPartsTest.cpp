#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>
#include <vector>

#include "app/AutoTimer.h"
#include "app/HandlerGuard.h"
#include "app/Icons.h"
#include "app/PageCaptions.h"
#include "app/Style.h"
#include "app/TimeText.h"
#include "common/Errors.h"
#include "tests/support/qt/AppFakes.h"

namespace talvik::test {
namespace {

// --- Style ---

class StyleTest : public ::testing::Test {
 protected:
  void TearDown() override { qApp->setStyleSheet(QString()); }
  FakeDialogs dialogs;
};

TEST_F(StyleTest, OurStyleIsFoundWithoutRegardToCase) {
  EXPECT_TRUE(AvailableStyles().contains("Smokey Quartz Kamri"));
  for (const char* name : {"Smokey Quartz Kamri", "smokey QUARTZ kamri"}) {
    SCOPED_TRACE(name);
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(ApplyStyle(*qApp, QString::fromLatin1(name), dialogs));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
  }
  EXPECT_TRUE(dialogs.Boxes.empty());
}

TEST_F(StyleTest, MissingStyleShowsTheErrorWithCloseAndKeepsTheStandardLook) {
  QTemporaryDir noStyles;
  ASSERT_TRUE(noStyles.isValid());
  EXPECT_FALSE(ApplyStyle(*qApp, QString::fromLatin1(kStyleName), dialogs, noStyles.path()));
  EXPECT_FALSE(ApplyStyle(*qApp, QStringLiteral("Aqua Graphite"), dialogs));
  ASSERT_EQ(dialogs.Boxes.size(), 2u);
  EXPECT_EQ(dialogs.Boxes[0].Kind, "error-close");
  EXPECT_EQ(dialogs.Boxes[0].Text, "Style 'Smokey Quartz Kamri' non trouvé");
  EXPECT_EQ(dialogs.Boxes[1].Text, "Style 'Aqua Graphite' non trouvé");
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// The icons are bitmaps drawn from our SVGs at build time, in the sizes the
// window shows them, twice those for high-density screens.
TEST(ResourcesTest, IconsAreDrawnInTheSizesShown) {
  const QIcon app = AppIcon();
  EXPECT_EQ(app.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
  const QImage shield = ShieldIcon().pixmap(16, 16).toImage();
  ASSERT_EQ(shield.size(), QSize(16, 16));
  EXPECT_NE(qAlpha(shield.pixel(8, 8)), 0);
  EXPECT_EQ(ShieldIcon().pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
  EXPECT_EQ(QImage(QStringLiteral(":/icons/arrow-down.png")).size(), QSize(8, 5));
  EXPECT_EQ(QImage(QStringLiteral(":/icons/arrow-down@2x.png")).size(), QSize(16, 10));
  EXPECT_EQ(LampIcon().pixmap(10, 10, QIcon::Normal, QIcon::On).size(), QSize(10, 10));
}

// The program's icon at 16 px, the size of menus and title bars, still shows
// its hands: in the middle of the dial, pixels that stand out from the face
// by half the range of grey and more. The large icon's drawing scaled down
// leaves one such pixel: its hands blur into the face.
TEST(ResourcesTest, TheSmallestAppIconShowsItsHands) {
  const QImage icon = AppIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(icon.size(), QSize(16, 16));
  const QRect middle(4, 5, 7, 8);  // inside the face, away from its rim
  int face = 0;
  for (int y = middle.top(); y <= middle.bottom(); ++y)
    for (int x = middle.left(); x <= middle.right(); ++x)
      face = std::max(face, qGray(icon.pixel(x, y)));
  int hands = 0;
  for (int y = middle.top(); y <= middle.bottom(); ++y)
    for (int x = middle.left(); x <= middle.right(); ++x)
      if (face - qGray(icon.pixel(x, y)) > 128) ++hands;
  EXPECT_GE(hands, 10) << "face grey " << face;
}

// --- Captions sized when their page is first shown ---

// Three pages of captions at a size that fits no text, one of which keeps
// it. A caption is sized to its text when its page is shown, before the
// page paints: the current page's as the window opens, another's as the
// user turns to it; one that keeps its size never changes.
TEST(PageCaptionsTest, EachPageSizesItsCaptionsWhenFirstShown) {
  QWidget window;
  auto* pages = new QTabWidget(&window);
  std::vector<QLabel*> captions;
  for (int page = 0; page < 3; ++page) {
    auto* sheet = new QWidget;
    auto* box = new QGroupBox(sheet);  // nested captions count too
    for (QWidget* parent : {sheet, static_cast<QWidget*>(box)}) {
      auto* label = new QLabel(QStringLiteral("Légende de la page %1").arg(page), parent);
      label->resize(3, 3);
      captions.push_back(label);
    }
    pages->addTab(sheet, QString::number(page));
  }
  QLabel* fixed = captions[3];
  fixed->setObjectName(QStringLiteral("Fixed"));
  FitCaptionsWhenShown(pages, [](const QLabel* l) { return l->objectName() == "Fixed"; });

  const auto sized = [&](int page) {
    std::vector<bool> result;
    for (int i = 2 * page; i < 2 * page + 2; ++i)
      result.push_back(captions[i]->size() == captions[i]->sizeHint());
    return result;
  };
  const std::vector<bool> none = {false, false};
  const std::vector<bool> both = {true, true};
  EXPECT_EQ(sized(0), none) << "before the window shows";

  window.show();
  EXPECT_EQ(sized(0), both);
  EXPECT_EQ(sized(2), none);

  pages->setCurrentIndex(2);  // no event handled in between: not painted yet
  EXPECT_EQ(sized(2), both);
  EXPECT_EQ(sized(1), none);

  pages->setCurrentIndex(1);
  EXPECT_EQ(sized(1), (std::vector<bool>{true, false}));
  EXPECT_EQ(fixed->size(), QSize(3, 3));
}

// --- The handler guard ---

TEST(HandlerGuardTest, AnEscapingErrorIsShownAndStopsThere) {
  struct Row {
    const char* Name;
    std::function<void()> Handler;
    std::vector<std::string> Shown;
  };
  const Row rows[] = {
      {"no error", [] {}, {}},
      {"conversion error",
       [] { throw EConvertError("''x'' n'est pas une valeur entière valide"); },
       {"''x'' n'est pas une valeur entière valide"}},
      {"socket error",
       [] { throw ESocketError(-2, "Hôte non trouvé."); },
       {"Erreur de socket n° -2\nHôte non trouvé."}},
      {"anything else", [] { throw 42; }, {"Erreur inconnue"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    FakeDialogs dialogs;
    RunHandler(dialogs, r.Handler);
    std::vector<std::string> shown;
    for (const auto& box : dialogs.Boxes) {
      EXPECT_EQ(box.Kind, "error");
      shown.push_back(box.Text);
    }
    EXPECT_EQ(shown, r.Shown);
  }
}

// --- The automatic timer ---

// Runs the event loop for `ms` milliseconds, or until `enough` ticks came;
// the ticks seen meanwhile.
int TicksWithin(TAutoTimer& timer, int ms, int enough = std::numeric_limits<int>::max()) {
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && ticks < enough) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return ticks;
}

TEST(AutoTimerTest, TicksOnlyWhenEnabledWithAnIntervalAboveZero) {
  TAutoTimer timer;
  EXPECT_FALSE(timer.Enabled());

  timer.SetInterval(0);
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(TicksWithin(timer, 50), 0);

  timer.SetInterval(5);
  EXPECT_TRUE(timer.Running());
  // A tick comes within milliseconds; the time allowed only bounds a test
  // that goes wrong.
  EXPECT_GT(TicksWithin(timer, 10'000, 1), 0);

  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(TicksWithin(timer, 50), 0);
}

// The window sets the period again each time a mode is chosen: the same
// period runs on, the next tick comes when it was due. A new one starts
// anew. (Qt may move a tick by 5 % of its period: the waits exceed it.)
TEST(AutoTimerTest, TheSamePeriodSetAgainRunsOnANewOneStartsAnew) {
  TAutoTimer timer;
  timer.SetInterval(2000);
  timer.SetEnabled(true);
  QTest::qWait(400);
  const int left = timer.RemainingTime();
  ASSERT_GT(left, 0);
  timer.SetInterval(2000);
  EXPECT_LE(timer.RemainingTime(), left) << "the period started anew";
  timer.SetInterval(3000);
  EXPECT_GT(timer.RemainingTime(), 2000) << "the new period was not started";
}

// --- Times shown to the user ---

TEST(TimeTextTest, LongTimeFormatOfTheSystemWithoutAZoneName) {
  const QString text = LongTimeText(EncodeDate(2026, 3, 1) + EncodeTime(13, 4, 5, 600));
  EXPECT_TRUE(text.contains("04:05") || text.contains("4:05")) << text.toStdString();
  EXPECT_FALSE(text.contains("UTC"));
  EXPECT_FALSE(text.endsWith(' '));
}

}  // namespace
}  // namespace talvik::test
