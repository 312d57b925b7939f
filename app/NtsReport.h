#pragma once

#include <QString>

class QComboBox;

#include "nts/NtsFailure.h"

namespace talvik {

// What the window tells of Network Time Security: whether a setting's time
// was authenticated, why a protected exchange failed, and which servers of
// the list offer it.

// `report` with "authentifié (NTS)" or "non authentifié" beside the offset,
// on its first line.
QString WithAuthentication(const QString& report, bool authenticated);

// "Échange NTS refusé avec le serveur <server> : <cause>".
QString NtsRefusalCause(const QString& server, TNtsFailure failure);

// The server box's tool tip for the entry `host`: whether it offers NTS.
QString NtsOfferText(const QString& host);

// Gives each entry of `box` its NtsOfferText as its tool tip, and the box
// that of its current text (tool tip and accessible description), kept as
// the text changes.
void ShowNtsOffers(QComboBox& box);

}  // namespace talvik
