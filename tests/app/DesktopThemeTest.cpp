// The window under real desktop themes that give Qt programs a dark palette
// and fonts of their own: qt6ct with its "darker" scheme, GTK's Adwaita-dark.
// Each runs in a child on a virtual X server, the theme loaded as a desktop
// loads it, the window made as the program makes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "app/FormMain.h"
#include "app/ProgramFont.h"
#include "app/Style.h"
#include "gps/GpsNmea.h"
#include "tests/app/CaptionContrast.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SelfExec.h"
#include "tests/support/qt/AppFakes.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::test {
namespace {

constexpr char kThemeChildMarker[] = "TALVIK_DESKTOP_THEME_CHILD";

// Runs Qt's events until `done` holds; false after a generous wait.
bool Until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    QApplication::processEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(2000);
  }
}

// Every control in the program's font: its family, and its size but where
// the control's own style names another.
void ExpectTheProgramsFont(const QList<QWidget*>& controls) {
  const QFont font = ProgramFont();
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
    control->ensurePolished();
    EXPECT_EQ(control->font().family(), font.family());
    if (!control->styleSheet().contains(QStringLiteral("font-size"))) {
      EXPECT_EQ(control->font().pixelSize(), font.pixelSize());
    }
  }
}

void ReadTheWindowUnderTheTheme() {
  // As the program: the style looked for first, in force once the
  // controls exist.
  FakeDialogs dialogs;
  const std::optional<TStyle> style = FindStyle(QString::fromLatin1(kStyleName), dialogs);
  ASSERT_TRUE(style.has_value());
  WindowFixture f;
  f.Window = std::make_unique<TFormMain>(
      TFormPlatform{f.Limited, f.Zone, std::make_unique<PosixUdpTransport>(), f.Connection,
                    f.Dialogs, f.Monotonic, *GpsNmea,
                    [&style] { PutStyleInForce(*qApp, *style); }});
  TFormMain& w = *f.Window;
  w.show();
  // The theme puts its palette in force, if it has not already, once the
  // program runs.
  ASSERT_TRUE(Until([] { return QApplication::palette().color(QPalette::Window).lightnessF() < 0.4; }))
      << "the theme's dark palette did not come";
  ASSERT_TRUE(Until([&] { return w.isVisible(); }));

  const QFont font = ProgramFont();
  ExpectTheProgramsFont(w.findChildren<QWidget*>());
  auto* explanation = f.Control<QLabel>("Label1");
  EXPECT_EQ(explanation->font().family(), font.family());
  EXPECT_EQ(explanation->font().pixelSize(), 11);
  EXPECT_TRUE(explanation->font().italic());
  const QRect ink = QFontMetrics(explanation->font())
                        .boundingRect(QRect(0, 0, explanation->width(), 1000),
                                      Qt::TextWordWrap | explanation->alignment(),
                                      explanation->text());
  EXPECT_LT(explanation->y() + ink.height(), f.Control<QLabel>("LabelServeur")->y())
      << "the explanation runs into \"Serveur :\"";

  for (const auto& [name, contrast] : CaptionContrasts(w)) {
    SCOPED_TRACE(name);
    EXPECT_GE(contrast, 3.0);
  }

  // A message shown later wears the program's font too.
  QMessageBox message(QMessageBox::Critical, QStringLiteral(" Talvik Time"),
                      QStringLiteral("Hôte non trouvé."), QMessageBox::Close, &w);
  message.show();
  QApplication::processEvents();
  ExpectTheProgramsFont(message.findChildren<QWidget*>());
  qApp->setStyleSheet(QString());
}

[[maybe_unused]] const bool kThemeChild = RegisterChildTest(
    "DesktopThemeChild", "ReadTheWindowUnderTheTheme", kThemeChildMarker, [] {
      ReadTheWindowUnderTheTheme();
      if (!::testing::Test::HasFailure()) std::printf("CHILD-DESKTOP-THEME-RAN\n");
    });

constexpr char kThemes[] = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/";

TEST(DesktopThemeTest, TheWindowReadsUnderADarkDesktopTheme) {
  struct Theme {
    const char* Name;
    const char* Plugin;
    const char* Package;
    std::string Environment;  // beside QT_QPA_PLATFORMTHEME
  };
  ScratchDir config;
  ASSERT_FALSE(config.Path().empty());
  // qt6ct reads its settings from $XDG_CONFIG_HOME/qt6ct/qt6ct.conf.
  ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(config.Path() + "/qt6ct")).ExitCode, 0);
  std::ofstream(config.Path() + "/qt6ct/qt6ct.conf")
      << "[Appearance]\ncustom_palette=true\n"
         "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n";
  const Theme themes[] = {
      {"qt6ct", "libqt6ct.so", "qt6ct", "XDG_CONFIG_HOME=" + ShellQuote(config.Path())},
      {"gtk3", "libqgtk3.so", "qt6-gtk-platformtheme", "GTK_THEME=Adwaita:dark"},
  };
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "xvfb-run is missing (package xvfb)";
  }
  for (const Theme& theme : themes) {
    SCOPED_TRACE(theme.Name);
    if (::access((std::string(kThemes) + theme.Plugin).c_str(), R_OK) != 0) {
      TALVIK_PREREQUISITE_MISSING() << "the " << theme.Name << " theme is missing (package "
                                    << theme.Package << ")";
    }
    // Strict string checks relaxed under AddressSanitizer: see
    // AccessibilityBusTest.
    const std::string window = "QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=" +
                               std::string(theme.Name) + " " + theme.Environment +
                               " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:strict_string_checks=0\" " +
                               SelfCommand("DesktopThemeChild.*", kThemeChildMarker);
    const TCommandResult r =
        RunShell("xvfb-run -a -s '-screen 0 1024x768x24' sh -c " + ShellQuote(window));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("CHILD-DESKTOP-THEME-RAN"), std::string::npos) << r.Output;
  }
}

}  // namespace
}  // namespace talvik::test
