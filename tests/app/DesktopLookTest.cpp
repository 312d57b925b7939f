// The window in its style reads the same whatever the desktop gives: a dark
// palette, fonts of its own for each kind of control. Each control with the
// keyboard's focus shows it. Measured on the pixels the window paints.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/ProgramFont.h"
#include "app/Style.h"
#include "tests/app/CaptionContrast.h"
#include "tests/support/qt/AppFakes.h"
#include "tests/support/qt/DarkPalette.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

// When the desktop's palette comes: before the program puts its style in
// force and makes its window (a desktop's palette is there from the start),
// or once the window is up (a theme applies its palette again then, as
// qt6ct does).
enum class DarkFrom { Never, Start, WindowUp };

const char* Named(DarkFrom from) {
  switch (from) {
    case DarkFrom::Never:
      return "default palette";
    case DarkFrom::Start:
      return "dark from the start";
    case DarkFrom::WindowUp:
      return "dark once the window is up";
  }
  return "";
}

// The window in the program's style; the style and the palette go back as
// they were.
class StyledWindow : public ::testing::Test {
 protected:
  void SetUp() override { palette_ = QApplication::palette(); }
  void TearDown() override {
    QApplication::setPalette(palette_);
    qApp->setStyleSheet(QString());
  }
  TFormMain& Show(WindowFixture& f, DarkFrom dark = DarkFrom::Never) {
    QApplication::setPalette(dark == DarkFrom::Start ? DarkDesktopPalette() : palette_);
    EXPECT_TRUE(ApplyStyle(*qApp, QString::fromLatin1(kStyleName), dialogs_));
    TFormMain& w = f.Create(std::make_unique<PosixUdpTransport>());
    w.show();
    QApplication::processEvents();
    if (dark == DarkFrom::WindowUp) {
      QApplication::setPalette(DarkDesktopPalette());
      QApplication::processEvents();
    }
    return w;
  }

 private:
  QPalette palette_;
  FakeDialogs dialogs_;
};

using DesktopLookTest = StyledWindow;

// Each caption reads under a dark desktop's palette as under the default
// one, none under 3 : 1.
TEST_F(DesktopLookTest, EveryCaptionReadsUnderADarkDesktopPalette) {
  std::map<std::string, double> usual;
  {
    WindowFixture f;
    usual = CaptionContrasts(Show(f));
  }
  ASSERT_GE(usual.size(), 25u) << "the captions were not found";
  for (const DarkFrom from : {DarkFrom::Start, DarkFrom::WindowUp}) {
    SCOPED_TRACE(Named(from));
    WindowFixture f;
    const std::map<std::string, double> dark = CaptionContrasts(Show(f, from));
    for (const auto& [name, contrast] : usual) {
      SCOPED_TRACE(name);
      ASSERT_EQ(dark.count(name), 1u);
      EXPECT_GE(contrast, 3.0) << "under the default palette";
      EXPECT_GE(dark.at(name), 3.0) << "under a dark palette";
      EXPECT_GE(dark.at(name), contrast - 0.05) << "reads worse under a dark palette";
    }
  }
}

// The chosen mode's mark differs from the others' by at least 3 : 1
// somewhere.
void ExpectTheCheckedMarkStandsOut(WindowFixture& f, TFormMain& w) {
  auto mark = [&](const char* name) {
    auto* radio = f.Control<QRadioButton>(name);
    QStyleOptionButton option;
    option.initFrom(radio);
    const QRect area =
        radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    return w.grab(QRect(radio->mapTo(&w, area.topLeft()), area.size())).toImage();
  };
  const QImage checked = mark("RadioButtonOff");
  for (const char* other : {"RadioButtonSNTP", "RadioButtonGps"}) {
    SCOPED_TRACE(other);
    const QImage unchecked = mark(other);
    ASSERT_EQ(checked.size(), unchecked.size());
    double most = 1.0;
    for (int y = 0; y < checked.height(); ++y)
      for (int x = 0; x < checked.width(); ++x)
        most = std::max(most, Contrast(checked.pixel(x, y), unchecked.pixel(x, y)));
    EXPECT_GE(most, 3.0);
  }
}


// The chosen mode stands out from the others under either palette.
TEST_F(DesktopLookTest, TheCheckedModeStandsOutUnderEitherPalette) {
  for (const DarkFrom from : {DarkFrom::Never, DarkFrom::Start, DarkFrom::WindowUp}) {
    SCOPED_TRACE(Named(from));
    WindowFixture f;
    TFormMain& w = Show(f, from);
    f.Control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QApplication::processEvents();
    ExpectTheCheckedMarkStandsOut(f, w);
  }
}

// The ring a control shows with the focus: the pixels that change when it
// takes the focus, looked at across each of the control's four sides, from
// a few pixels outside it towards its middle. On a side that has it, the
// ring must run along nearly the whole side and contrast by at least 3 : 1
// with what lies next to it, inside or outside.
struct Side {
  const char* Name;
  bool Present = false;
  double Contrast = 1.0;  // the ring against its better neighbour
  double Coverage = 0.0;  // share of the side's length the ring runs along
};

constexpr int kOutside = 4;  // how far outside the control the ring may lie

bool Changed(const QImage& before, const QImage& after, QPoint p) {
  return (before.pixel(p) & 0xFFFFFF) != (after.pixel(p) & 0xFFFFFF);
}

// One side: `inward` steps from outside the side towards the middle,
// `along` steps along the side.
Side LookAcross(const char* name, const QImage& before, const QImage& after, QPoint start,
                QPoint inward, QPoint along, int depth, int length) {
  Side side{name};
  const QRect image = after.rect();
  auto firstRing = [&](QPoint from) -> int {
    for (int d = 0; d < depth; ++d) {
      const QPoint p = from + d * inward;
      if (image.contains(p) && Changed(before, after, p)) return d;
    }
    return -1;
  };
  // Across the side's middle: the ring's run and its two neighbours.
  const QPoint middle = start + (length / 2) * along;
  const int first = firstRing(middle);
  if (first < 0) return side;
  side.Present = true;
  int last = first;
  while (last + 1 < depth && image.contains(middle + (last + 1) * inward) &&
         Changed(before, after, middle + (last + 1) * inward))
    ++last;
  const QRgb ring = after.pixel(middle + ((first + last) / 2) * inward);
  const QPoint outer = middle + (first - 1) * inward;
  const QPoint inner = middle + (last + 1) * inward;
  if (image.contains(outer)) side.Contrast = Contrast(ring, after.pixel(outer));
  if (image.contains(inner)) side.Contrast = std::max(side.Contrast, Contrast(ring, after.pixel(inner)));
  // Along the side, leaving its rounded corners aside.
  int covered = 0;
  int looked = 0;
  for (int a = 4; a < length - 4; ++a, ++looked) covered += firstRing(start + a * along) >= 0;
  side.Coverage = looked == 0 ? 0.0 : double(covered) / looked;
  return side;
}

// The four sides of `box` (in the window), the ring looked for from
// kOutside pixels outside it to a third of the way in.
std::vector<Side> RingSides(const QImage& before, const QImage& after, const QRect& box) {
  const int across = std::min(box.width(), box.height()) / 3 + kOutside;
  return {
      LookAcross("top", before, after, box.topLeft() - QPoint(0, kOutside), {0, 1}, {1, 0},
                 across, box.width()),
      LookAcross("bottom", before, after, box.bottomLeft() + QPoint(0, kOutside), {0, -1},
                 {1, 0}, across, box.width()),
      LookAcross("left", before, after, box.topLeft() - QPoint(kOutside, 0), {1, 0}, {0, 1},
                 across, box.height()),
      LookAcross("right", before, after, box.topRight() + QPoint(kOutside, 0), {-1, 0}, {0, 1},
                 across, box.height()),
  };
}

TEST_F(DesktopLookTest, EveryControlShowsTheFocusWithARingThatStandsOut) {
  struct Row {
    int Page;
    const char* Control;
    int Sides;
    bool Pressed = false;  // the latching button shown pressed
  };
  const Row rows[] = {
      // The tab shown opens onto its page: its ring has no bottom.
      {0, "tab bar", 3},        {0, "ComboBoxSntp", 4},   {0, "BpMiseHeureSNTP", 4},
      {1, "ComboBoxGPS", 4},    {1, "BpGPS", 4},          {1, "BpGPS", 4, true},
      {1, "BpMiseHeureGPS", 4}, {2, "RadioButtonOff", 4}, {2, "EditTimer", 4},
  };
  for (const DarkFrom from : {DarkFrom::Never, DarkFrom::Start}) {
    SCOPED_TRACE(Named(from));
    WindowFixture f;
    TFormMain& w = Show(f, from);
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* pages = f.Control<QTabWidget>("PageControl1");
    // As after a fix: the GPS command is offered.
    f.Control<QPushButton>("BpMiseHeureGPS")->setEnabled(true);
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.Control) + (r.Pressed ? " pressed" : ""));
      pages->setCurrentIndex(r.Page);
      {
        // Its look only: the link stays closed.
        auto* latch = f.Control<QToolButton>("BpGPS");
        const QSignalBlocker quiet(latch);
        latch->setChecked(r.Pressed);
      }
      QWidget* control = std::string(r.Control) == "tab bar"
                             ? static_cast<QWidget*>(pages->tabBar())
                             : f.Control<QWidget>(r.Control);
      // For the tab bar, the page shown: its tab carries the ring.
      const QRect box = std::string(r.Control) == "tab bar"
                            ? pages->tabBar()->tabRect(r.Page)
                            : control->rect();
      const QRect inWindow(control->mapTo(&w, box.topLeft()), box.size());
      // Without the focus: the tab bar has it, or for the tab bar the
      // server box.
      QWidget* elsewhere = control == pages->tabBar() ? f.Control<QWidget>("ComboBoxSntp")
                                                      : static_cast<QWidget*>(pages->tabBar());
      elsewhere->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(elsewhere->hasFocus());
      QApplication::processEvents();
      const QImage before = w.grab().toImage();
      control->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(control->hasFocus());
      QApplication::processEvents();
      const QImage after = w.grab().toImage();

      int sides = 0;
      for (const Side& side : RingSides(before, after, inWindow)) {
        SCOPED_TRACE(side.Name);
        if (!side.Present) continue;
        ++sides;
        EXPECT_GE(side.Contrast, 3.0);
        EXPECT_GE(side.Coverage, 0.9);
      }
      EXPECT_EQ(sides, r.Sides) << "the ring does not go round the control";
    }
  }
}

// A desktop theme such as qt6ct replaces the application's font once the
// program runs: the window's controls, and a message shown afterwards, keep
// the program's font. (The theme's fonts for each kind of control, at start:
// DesktopThemeTest, under qt6ct itself.)
TEST_F(DesktopLookTest, AThemesFontLaterChangesNoCaption) {
  WindowFixture f;
  TFormMain& w = Show(f);
  QFont theme(QStringLiteral("DejaVu Sans"));
  theme.setPointSize(12);
  QGuiApplication::setFont(theme);
  QApplication::processEvents();

  const QFont font = ProgramFont();
  QMessageBox message(QMessageBox::Critical, QStringLiteral(" Talvik Time"),
                      QStringLiteral("Hôte non trouvé."), QMessageBox::Close, &w);
  message.show();
  QApplication::processEvents();
  QList<QWidget*> controls = w.findChildren<QWidget*>();
  controls << message.findChildren<QWidget*>();
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
    control->ensurePolished();
    EXPECT_EQ(control->font().family(), font.family());
    if (control->styleSheet().isEmpty()) {
      EXPECT_EQ(control->font().pixelSize(), font.pixelSize());
    }
  }
  auto* explanation = f.Control<QLabel>("Label1");
  EXPECT_EQ(explanation->font().pixelSize(), 11);
  EXPECT_TRUE(explanation->font().italic());
}

}  // namespace
}  // namespace talvik::test
