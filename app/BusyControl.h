#pragma once

#include <QPointer>
#include <QWidget>

namespace talvik {

// Disables a control for the length of its command when that command lets
// the user interface process events (an event pump, a dialog's own loop),
// as Qt's own controls do: a press that comes meanwhile reaches nothing,
// and assistive technologies show the control unavailable. Restored as it
// was when the command ends.
//
// A control that holds the keyboard focus gets it back: Qt takes the focus
// from a control it disables and never returns it, which would leave a
// keyboard user with no control at all after each press. Meanwhile no
// control holds it (Qt may also pass it on to the next control, which the
// user's next key, a second Space, would then press); afterwards it goes
// back to the control unless the user has moved it elsewhere.
class TBusyControl {
 public:
  explicit TBusyControl(QWidget* control);
  ~TBusyControl();
  TBusyControl(const TBusyControl&) = delete;
  TBusyControl& operator=(const TBusyControl&) = delete;

 private:
  QPointer<QWidget> control_;
  bool wasEnabled_;
  bool hadFocus_;
};

}  // namespace talvik
