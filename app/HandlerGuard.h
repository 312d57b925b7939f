#pragma once

#include <functional>

namespace talvik {

class IAppDialogs;

// Runs one event handler. An error escaping it is shown with its message in
// the standard error box and ends the handler there; nothing reaches Qt's
// event loop, which cannot carry exceptions.
void RunHandler(IAppDialogs& dialogs, const std::function<void()>& handler) noexcept;

}  // namespace talvik
