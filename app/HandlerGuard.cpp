#include "app/HandlerGuard.h"

#include <exception>

#include "app/AppDialogs.h"

namespace talvik {

namespace {

// The box itself must not throw out of the guard either.
void ShowError(IAppDialogs& dialogs, const std::string& text) noexcept {
  try {
    dialogs.Error(text);
  } catch (...) {
  }
}

}  // namespace

void RunHandler(IAppDialogs& dialogs, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(dialogs, e.what());
  } catch (...) {
    ShowError(dialogs, "Erreur inconnue");
  }
}

}  // namespace talvik
