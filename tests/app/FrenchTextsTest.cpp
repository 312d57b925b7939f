// Our own French texts outside the window (the desktop entry, the AppStream
// description, the manual page) carry their accents; the program's own
// texts that they quote stay as the program shows them.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace talvik::test {
namespace {

QString Read(const char* path) {
  QFile file(QString::fromLatin1(TALVIK_SOURCE_DIR) + QLatin1Char('/') + QLatin1String(path));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The desktop entry's French values.
QString DesktopFrench() {
  QStringList values;
  for (const QString& line : Read("data/fr.talvik.talvik_time.desktop").split(QLatin1Char('\n')))
    if (line.contains(QLatin1String("[fr]="))) values << line.section(QLatin1Char('='), 1);
  return values.join(QLatin1Char('\n'));
}

// The AppStream description's French elements.
QString MetainfoFrench() {
  QXmlStreamReader xml(Read("data/fr.talvik.talvik_time.metainfo.xml"));
  QStringList texts;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement &&
        xml.attributes().value(QLatin1String("xml:lang")) == QLatin1String("fr"))
      texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
  }
  return texts.join(QLatin1Char('\n'));
}

TEST(FrenchTextsTest, OurOwnFrenchCarriesItsAccents) {
  // The program's texts a page quotes, as the window shows them.
  const QStringList programTexts = {QStringLiteral("ECHEC de la mise a l'heure"),
                                    QStringLiteral("GPS ( Recepteur )")};
  // Words these texts once wrote without their accents.
  const QRegularExpression unaccented(
      QStringLiteral(
          "\\ba l'heure|\\bRecepteur|\\bserie\\b|echou|systeme|\\bdeja\\b|capacite|\\bacces\\b|"
          "necessaire|demarrage|precision|periph|utilise\\b"),
      QRegularExpression::CaseInsensitiveOption);
  struct Row {
    const char* Name;
    QString Text;
  };
  const Row rows[] = {
      {"desktop entry", DesktopFrench()},
      {"AppStream description", MetainfoFrench()},
      {"manual page", Read("data/Talvik_Time.fr.1")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    ASSERT_FALSE(r.Text.isEmpty());
    QString own = r.Text;
    for (const QString& quoted : programTexts) own.remove(quoted);
    const QRegularExpressionMatch found = unaccented.match(own);
    EXPECT_FALSE(found.hasMatch()) << found.captured().toStdString() << " in\n"
                                   << own.toStdString();
  }
}

}  // namespace
}  // namespace talvik::test
