#pragma once

#include "app/AppDialogs.h"

namespace talvik {

// The message boxes as Qt shows them, over the active window.
class QtDialogs : public IAppDialogs {
 public:
  TDialogAnswer WarningRetryCancel(const std::string& text, const std::string& detail) override;
  void Error(const std::string& text) override;
  void ErrorClose(const std::string& text) override;
  void Warning(const std::string& text) override;
};

}  // namespace talvik
