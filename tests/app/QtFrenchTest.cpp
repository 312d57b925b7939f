/*
 * Checks the button texts of real message boxes in a child process, since each locale needs a
 * fresh start of the application. The parent test runs its own binary again through the shell,
 * once for each LANG value, and the child first reads the buttons without the translation, then
 * with it. The child's exit code and a line it prints last tell the parent how it went.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SelfExec.h"

namespace talvik::test {
namespace {

constexpr char kChildMarker[] = "TALVIK_QT_FRENCH_CHILD";

// The texts of the buttons of the message box that `show` opens, read while
// it is open (without their shortcut marks, sorted); the box is then
// answered Cancel.
QStringList ButtonTexts(const std::function<void()>& show) {
  QStringList texts;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (box == nullptr || !box->isVisible()) continue;
      for (QAbstractButton* button : box->buttons())
        texts << button->text().remove(QLatin1Char('&'));
      // Button order can vary with the style and platform, so expected lists are alphabetical:
      // "Cancel" before "Retry".
      texts.sort();
      box->done(QMessageBox::Cancel);
      poll.stop();
      return;
    }
  });
  // Started before show(), which must block until the box is answered: the timer fires from the
  // box's own event loop, and texts is complete when show() returns.
  poll.start(10);
  show();
  return texts;
}

const char kPortWarning[] = " Le port COM7 pour le GPS est indisponible ";

[[maybe_unused]] const bool kChild =
    RegisterChildTest("QtFrenchChild", "StandardButtons", kChildMarker, [] {
      QtDialogs dialogs;
      auto warning = [&] { dialogs.WarningRetryCancel(kPortWarning, ""); };

      // Without Qt's French translation the program goes on, in English.
      QTemporaryDir empty;
      ASSERT_TRUE(empty.isValid());
      EXPECT_FALSE(InstallQtFrench(*qApp, empty.path()));
      EXPECT_EQ(ButtonTexts(warning), (QStringList{"Cancel", "Retry"}));

      ASSERT_TRUE(InstallQtFrench(*qApp));
      EXPECT_EQ(ButtonTexts(warning), (QStringList{"Annuler", "Réessayer"}));
      EXPECT_EQ(ButtonTexts([&] { dialogs.Error("Erreur"); }), QStringList{"OK"});
      EXPECT_EQ(ButtonTexts([&] { dialogs.ErrorClose("Erreur"); }), QStringList{"Fermer"});
      // A failed ASSERT above leaves the lambda before this line; a failed EXPECT does not, and
      // shows only in the exit code.
      std::printf("CHILD-QT-FRENCH-RAN\n");
    });

// The standard buttons speak French whatever the user's locale, the C
// locale included.
TEST(QtFrenchTest, StandardButtonsAreFrenchWhateverTheLocale) {
  const QString file = QtTranslationsDirectory() + QStringLiteral("/qtbase_fr.qm");
  if (!QFileInfo::exists(file)) {
    TALVIK_PREREQUISITE_MISSING() << file.toStdString()
                                  << " missing (package qt6-translations-l10n)";
  }
  if (!ScopedLocale("fr_FR.UTF-8").Active()) {
    TALVIK_PREREQUISITE_MISSING()
        << "locale fr_FR.UTF-8 not generated (scripts/deps.sh test makes it)";
  }
  for (const char* lang : {"C", "fr_FR.UTF-8"}) {
    SCOPED_TRACE(lang);
    // LC_ALL, LC_MESSAGES and LANGUAGE would take precedence over LANG, so they are cleared first.
    const TCommandResult r = RunShell(std::string("unset LC_ALL LC_MESSAGES LANGUAGE; LANG=") +
                                      lang + " " + SelfCommand("QtFrenchChild.*", kChildMarker));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    // A filter that matches no test can also exit with 0.
    EXPECT_NE(r.Output.find("CHILD-QT-FRENCH-RAN"), std::string::npos) << r.Output;
  }
}

}  // namespace
}  // namespace talvik::test
