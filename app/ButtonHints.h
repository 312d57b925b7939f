#pragma once

#include <QString>

class QAbstractButton;

namespace talvik {

// What the two "  Mettre a le PC a l'heure" buttons do, told apart for
// assistive technology: from the Internet server chosen, or from the GPS
// receiver.
QString SntpButtonDescription();
QString GpsSettingButtonDescription();

// Why the Internet button is not offered.
QString NoNetworkText();        // "Aucune connexion réseau"
QString GpsLinkOpenText();      // "Le récepteur GPS est ouvert"
QString ConnectionUnknownText();  // the connection state could not be read
// While the Internet command's exchange runs.
QString ExchangeRunningText();

// Shows on `button` what it does (`description`) and, while it is not
// offered, why (`whyNot`, empty when it is): the reason in its tool tip
// and first in its accessible description.
void ShowButtonHint(QAbstractButton* button, const QString& description, const QString& whyNot);

}  // namespace talvik
