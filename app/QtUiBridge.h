#pragma once

#include <QObject>

#include "uibridge/UiBridge.h"

namespace talvik {

// Processes the Qt events waiting on the calling (user-interface) thread.
class QtEventPump : public IEventPump {
 public:
  void ProcessPendingEvents() override;
};

// Posts calls as queued events to an object that lives on the thread that
// created the dispatcher (the user-interface thread). Posting only queues an
// event, so it never waits for that thread.
class QtUiDispatcher : public IUiDispatcher {
 public:
  void Post(std::function<void()> call) override;

 private:
  QObject receiver_;
};

}  // namespace talvik
