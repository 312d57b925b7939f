#pragma once

#include <functional>
#include <string>

namespace talvik {

// The user interface as the core sees it. The core never shows a window or
// runs an event loop itself: the program gives it these, and tests give it
// fakes that answer at once.

enum class TDialogAnswer { Retry, Cancel, Close };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // A warning with the buttons Retry and Cancel; `detail` (lines separated
  // by LF, none when empty) says why and what to do, under the text.
  // Closing the box answers Cancel.
  virtual TDialogAnswer WarningRetryCancel(const std::string& text,
                                           const std::string& detail) = 0;
};

// Lets the user interface process its pending events (posted calls
// included), then returns.
class IEventPump {
 public:
  virtual ~IEventPump() = default;
  virtual void ProcessPendingEvents() = 0;
};

// Runs calls on the user-interface thread, later, in the order they were
// posted. Post never waits for the user-interface thread, so a thread that
// posts can always be stopped and joined by that thread.
class IUiDispatcher {
 public:
  virtual ~IUiDispatcher() = default;
  virtual void Post(std::function<void()> call) = 0;
};

}  // namespace talvik
