/*
 * Finds a style sheet by name and installs it on the application. The lookup lists a directory's
 * *.qss files, picks the matching name and returns the file's text; a separate step puts Fusion
 * underneath and sets that text with the font rule. Reading changes nothing on screen, so a caller
 * can do the two at different moments.
 */
#include "app/Style.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>

#include "app/AppDialogs.h"
#include "app/ProgramFont.h"
#include "app/Resources.h"
#include "common/Errors.h"

namespace talvik {

namespace {

constexpr char kStyleNotFound[] = "Style '%s' non trouvé";

// A style sheet refines a base style; Fusion draws the same everywhere.
constexpr char kBaseStyle[] = "Fusion";

}  // namespace

QStringList AvailableStyles(const QString& directory) {
  InitResources();
  QStringList names;
  const auto files = QDir(directory).entryInfoList({QStringLiteral("*.qss")}, QDir::Files);
  // Only the last suffix goes: "a.b.qss" gives "a.b", and FindStyle gets the same file back by
  // adding ".qss".
  for (const QFileInfo& file : files) names << file.completeBaseName();
  return names;
}

std::optional<TStyle> FindStyle(const QString& name, IAppDialogs& dialogs,
                                const QString& directory) {
  for (const QString& available : AvailableStyles(directory)) {
    if (available.compare(name, Qt::CaseInsensitive) != 0) continue;
    QFile sheet(QDir(directory).filePath(available + QStringLiteral(".qss")));
    // A sheet that can't be opened ends the search and is reported like an unknown name.
    if (!sheet.open(QIODevice::ReadOnly)) break;
    return TStyle{QString::fromUtf8(sheet.readAll())};
  }
  dialogs.ErrorClose(FormatText(kStyleNotFound, name.toStdString()));
  return std::nullopt;
}

void PutStyleInForce(QApplication& app, const TStyle& style) {
  // Replacing the base style restyles every control: only when it differs.
  const QString base = QString::fromLatin1(kBaseStyle);
  if (QApplication::style()->name().compare(base, Qt::CaseInsensitive) != 0)
    app.setStyle(QStyleFactory::create(base));
  // setStyleSheet replaces the whole previous sheet, so the font rule is added each time.
  app.setStyleSheet(style.Sheet + ProgramFontRule());
}

bool ApplyStyle(QApplication& app, const QString& name, IAppDialogs& dialogs,
                const QString& directory) {
  const std::optional<TStyle> style = FindStyle(name, dialogs, directory);
  if (style) PutStyleInForce(app, *style);
  return style.has_value();
}

}  // namespace talvik
