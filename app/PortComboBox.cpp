#include "app/PortComboBox.h"

#include <QPointer>

namespace talvik {

void TPortComboBox::showPopup() {
  if (!isEnabled()) return;
  // A handler may show a message box, whose event loop could see this box
  // go (the window closed meanwhile).
  const QPointer<TPortComboBox> self(this);
  emit popupAboutToShow();
  if (self && isEnabled()) QComboBox::showPopup();
}

}  // namespace talvik
