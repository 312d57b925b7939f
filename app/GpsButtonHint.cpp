#include "app/GpsButtonHint.h"

#include <QStringList>

namespace talvik {

QString GpsButtonHint(const TGpsButtonHintParts& parts) {
  QStringList lines;
  for (const QString* part : {&parts.Action, &parts.Ports, &parts.Receiver, &parts.Chronyd})
    if (!part->trimmed().isEmpty()) lines << *part;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace talvik
