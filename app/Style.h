#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QApplication;

namespace talvik {

class IAppDialogs;

// The program's look.
inline constexpr char kStyleName[] = "Smokey Quartz Kamri";
// Where the styles we carry live: one style sheet "<name>.qss" each.
inline constexpr char kStyleDirectory[] = ":/styles";

// The names of the styles found in `directory`.
QStringList AvailableStyles(const QString& directory = kStyleDirectory);

// A style read, not yet in force: its style sheet.
struct TStyle {
  QString Sheet;
};

// Reads the style called `name` (compared without regard to case) from
// `directory`. When there is none, shows "Style '<name>' non trouvé" in an
// error box with a Close button and gives nothing: the standard look stays.
std::optional<TStyle> FindStyle(const QString& name, IAppDialogs& dialogs,
                                const QString& directory = kStyleDirectory);

// Puts `style` in force for every window of `app`, those that exist
// included. Qt styles existing controls in one pass; a style in force while
// a form is built restyles each of its pages again as the page control
// takes it.
void PutStyleInForce(QApplication& app, const TStyle& style);

// Both at once; true when the style was found.
bool ApplyStyle(QApplication& app, const QString& name, IAppDialogs& dialogs,
                const QString& directory = kStyleDirectory);

}  // namespace talvik
