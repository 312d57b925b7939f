#pragma once

#include <string>

#include "uibridge/UiBridge.h"

namespace talvik {

// Every message box the window shows. The program passes the Qt boxes; tests
// pass a fake that records the texts and answers at once.
class IAppDialogs : public IDialogs {
 public:
  // The standard error box that reports an error escaping an event handler.
  virtual void Error(const std::string& text) = 0;
  // An error box whose only button is Close.
  virtual void ErrorClose(const std::string& text) = 0;
  // A warning with an OK button.
  virtual void Warning(const std::string& text) = 0;
};

}  // namespace talvik
