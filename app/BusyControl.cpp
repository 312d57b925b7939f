#include "app/BusyControl.h"

namespace talvik {

TBusyControl::TBusyControl(QWidget* control)
    : control_(control),
      wasEnabled_(control->isEnabled()),
      hadFocus_(control->window()->focusWidget() == control) {
  if (hadFocus_) control->clearFocus();
  control->setEnabled(false);
}

TBusyControl::~TBusyControl() {
  if (!control_) return;
  control_->setEnabled(wasEnabled_);
  if (hadFocus_ && wasEnabled_ && control_->window()->focusWidget() == nullptr)
    control_->setFocus(Qt::OtherFocusReason);
}

}  // namespace talvik
