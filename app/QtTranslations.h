#pragma once

#include <QString>

class QCoreApplication;

namespace talvik {

// Where Qt's own translations are installed (Debian: /usr/share/qt6/
// translations, package qt6-translations-l10n).
QString QtTranslationsDirectory();

// Qt's own texts (the standard buttons of message boxes: "Réessayer",
// "Annuler") in French, whatever the user's locale: the whole interface is
// French. False when Qt's French translation is not in `directory`; Qt's
// English texts then stay and the program goes on.
bool InstallQtFrench(QCoreApplication& app, const QString& directory = QtTranslationsDirectory());

}  // namespace talvik
