#pragma once

#include <QString>

namespace talvik {

// What the GPS button's tool tip (and its accessible description) tells,
// part by part; an empty part is left out. Each concern fills its own part
// and the window composes them here, in this order.
struct TGpsButtonHintParts {
  // What the button does: the form's own tool tip.
  QString Action;
  // That the machine has no serial port at all: the button opens nothing.
  QString Ports;
  // The receiver of the open link: its speed, its search, its silence.
  QString Receiver;
  // Whether chronyd takes the receiver's time, and what it makes of it.
  QString Chronyd;
};

// The parts that are not empty, one a line.
QString GpsButtonHint(const TGpsButtonHintParts& parts);

}  // namespace talvik
