#include "app/ProgramFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace talvik {

namespace {
constexpr int kPixelSize = 11;
}  // namespace

// A family counts when it is installed under that name: asking the font
// configuration about each name, through its substitution rules, was a
// noticeable part of the start.
QFont ProgramFont() {
  QFont font;
  const QStringList installed = QFontDatabase::families();
  for (const char* family : {"Tahoma", "Liberation Sans", "DejaVu Sans"}) {
    if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) {
      font.setFamily(QString::fromLatin1(family));
      break;
    }
  }
  font.setPixelSize(kPixelSize);
  return font;
}

QString ProgramFontRule() {
  const QFont font = ProgramFont();
  return QStringLiteral("\nQWidget {\n  font-family: \"%1\";\n  font-size: %2px;\n}\n")
      .arg(font.family())
      .arg(font.pixelSize());
}

}  // namespace talvik
