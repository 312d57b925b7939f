#pragma once

#include <QComboBox>

namespace talvik {

// The GPS page's port box: says when its list is about to be shown, so that
// the list can be read again first. A disabled box never shows its list,
// whoever asks (an assistive technology's action included): while the link
// is open nothing may be chosen in it.
class TPortComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 signals:
  // Before the list is shown; a handler may change the entries.
  void popupAboutToShow();
};

}  // namespace talvik
