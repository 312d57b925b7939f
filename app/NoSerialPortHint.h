#pragma once

#include <QString>

class QAbstractButton;
class QComboBox;

namespace talvik {

// "Aucun port série sur ce PC…" while `ports` is 0; empty otherwise.
QString NoSerialPortText(int ports);

// Keeps `button` (the "  GPS" button) telling, in its tool tip after
// `hint` and as its accessible description, that the machine has no serial
// port at all while `box` lists none: the button then opens nothing.
void FollowSerialPorts(QComboBox& box, QAbstractButton& button, const QString& hint);

}  // namespace talvik
