#pragma once

#include <QString>
#include <functional>

class QComboBox;

namespace talvik {

// "Aucun port série sur ce PC…" while `ports` is 0; empty otherwise.
QString NoSerialPortText(int ports);

// Tells `show`, now and whenever the list of `box` changes, what the "  GPS"
// button says of the ports: that the machine has none at all while `box`
// lists none (the button then opens nothing), else nothing.
void FollowSerialPorts(QComboBox& box, std::function<void(const QString&)> show);

}  // namespace talvik
