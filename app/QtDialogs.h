#pragma once

#include <QMessageBox>
#include <memory>

#include "app/AppDialogs.h"

namespace talvik {

// A message box of the program: its title, `text` selectable with the mouse
// and the keyboard, so that a command it gives can be copied.
std::unique_ptr<QMessageBox> ProgramMessageBox(QMessageBox::Icon icon, const std::string& text,
                                               QMessageBox::StandardButtons buttons,
                                               QWidget* parent = nullptr);

// The message boxes as Qt shows them, over the active window.
class QtDialogs : public IAppDialogs {
 public:
  TDialogAnswer WarningRetryCancel(const std::string& text, const std::string& detail) override;
  void Error(const std::string& text) override;
  void ErrorClose(const std::string& text) override;
  void Warning(const std::string& text) override;
};

}  // namespace talvik
