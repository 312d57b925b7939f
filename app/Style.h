#pragma once

#include <QString>
#include <QStringList>

class QApplication;

namespace talvik {

class IAppDialogs;

// The program's look.
inline constexpr char kStyleName[] = "Smokey Quartz Kamri";
// Where the styles we carry live: one style sheet "<name>.qss" each.
inline constexpr char kStyleDirectory[] = ":/styles";

// The names of the styles found in `directory`.
QStringList AvailableStyles(const QString& directory = kStyleDirectory);

// Applies the style called `name` (compared without regard to case) from
// `directory`. When there is none, shows "Style '<name>' non trouvé" in an
// error box with a Close button, leaves the standard look and returns false.
bool ApplyStyle(QApplication& app, const QString& name, IAppDialogs& dialogs,
                const QString& directory = kStyleDirectory);

}  // namespace talvik
