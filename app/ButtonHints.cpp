#include "app/ButtonHints.h"

#include <QAbstractButton>

namespace talvik {

QString SntpButtonDescription() {
  return QStringLiteral("Met l'horloge du PC à l'heure du serveur Internet choisi");
}

QString GpsSettingButtonDescription() {
  return QStringLiteral("Met l'horloge du PC à l'heure du récepteur GPS");
}

QString NoNetworkText() { return QStringLiteral("Aucune connexion réseau"); }

QString GpsLinkOpenText() { return QStringLiteral("Le récepteur GPS est ouvert"); }

QString ConnectionUnknownText() {
  return QStringLiteral("L'état de la connexion réseau ne peut pas être lu");
}

QString ExchangeRunningText() {
  return QStringLiteral("Mise à l'heure en cours\u00a0: le serveur est interrogé");
}

void ShowButtonHint(QAbstractButton* button, const QString& description, const QString& whyNot) {
  button->setToolTip(whyNot);
  button->setAccessibleDescription(whyNot.isEmpty() ? description
                                                    : whyNot + QStringLiteral(". ") + description);
}

}  // namespace talvik
