#include "app/Style.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>

#include "app/AppDialogs.h"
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
  for (const QFileInfo& file : files) names << file.completeBaseName();
  return names;
}

bool ApplyStyle(QApplication& app, const QString& name, IAppDialogs& dialogs,
                const QString& directory) {
  for (const QString& available : AvailableStyles(directory)) {
    if (available.compare(name, Qt::CaseInsensitive) != 0) continue;
    QFile sheet(QDir(directory).filePath(available + QStringLiteral(".qss")));
    if (!sheet.open(QIODevice::ReadOnly)) break;
    app.setStyle(QStyleFactory::create(QString::fromLatin1(kBaseStyle)));
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
  }
  dialogs.ErrorClose(FormatText(kStyleNotFound, name.toStdString()));
  return false;
}

}  // namespace talvik
