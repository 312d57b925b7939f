/*
 * Formats times and dates with the system locale, after splitting the value into calendar fields.
 */
#include "app/TimeText.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace talvik {

namespace {

QString LongTimeFormat() {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  // Takes the blanks before the field too: "HH:mm:ss t" becomes "HH:mm:ss". A leading field leaves
  // its following blank, which trimmed() removes.
  static const QRegularExpression zoneField(QStringLiteral("\\s*\\bt+\\b"));
  return format.remove(zoneField).trimmed();
}

}  // namespace

QString LongTimeText(TDateTime local) {
  const TCalendarTime c = DecodeDateTime(local);
  return QLocale::system().toString(QTime(c.Hour, c.Minute, c.Second, c.Millisecond),
                                    LongTimeFormat());
}

QString ShortDateText(TDateTime day) {
  const TCalendarTime c = DecodeDateTime(day);
  return QLocale::system().toString(QDate(c.Year, c.Month, c.Day), QLocale::ShortFormat);
}

}  // namespace talvik
