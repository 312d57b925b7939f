#include "app/NtsReport.h"

#include <QComboBox>

#include "nts/NtsKeClient.h"
#include "sntp/NtsServers.h"

namespace talvik {

// A no-break space (\u00a0) before a colon, as French puts it.

QString WithAuthentication(const QString& report, bool authenticated) {
  if (report.isEmpty()) return report;
  const QString said =
      authenticated ? QStringLiteral(", authentifié (NTS)") : QStringLiteral(", non authentifié");
  const qsizetype line = report.indexOf(QLatin1Char('\n'));
  QString result = report;
  return result.insert(line < 0 ? report.size() : line, said);
}

QString NtsRefusalCause(const QString& server, TNtsFailure failure) {
  return QStringLiteral("Échange NTS refusé avec le serveur %1\u00a0: %2")
      .arg(server, QString::fromStdString(NtsFailureText(failure, kNtsKePort)));
}

QString NtsOfferText(const QString& host) {
  const QString name = host.trimmed();
  if (OffersNts(name.toStdString()))
    return QStringLiteral("%1\u00a0: offre NTS, l'heure reçue est authentifiée").arg(name);
  return QStringLiteral("%1\u00a0: n'offre pas NTS, l'heure reçue n'est pas authentifiée")
      .arg(name);
}

void ShowNtsOffers(QComboBox& box) {
  for (int i = 0; i < box.count(); ++i)
    box.setItemData(i, NtsOfferText(box.itemText(i)), Qt::ToolTipRole);
  const auto show = [&box](const QString& text) {
    const QString offer = text.trimmed().isEmpty() ? QString() : NtsOfferText(text);
    box.setToolTip(offer);
    box.setAccessibleDescription(offer);
  };
  QObject::connect(&box, &QComboBox::currentTextChanged, &box, show);
  show(box.currentText());
}

}  // namespace talvik
