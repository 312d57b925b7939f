#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "netstate/RouteWatch.h"

namespace talvik {

// The Qt side of the route watch: waits for its descriptor on the event
// loop, and calls `changed` after each burst of the kernel's news about its
// links and routes.
class TConnectionWatch : public QObject {
 public:
  TConnectionWatch(std::unique_ptr<IRouteWatch> watch, std::function<void()> changed,
                   QObject* parent = nullptr);
  ~TConnectionWatch() override;

 private:
  std::unique_ptr<IRouteWatch> watch_;
  // Goes before the descriptor it waits on.
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> changed_;
};

}  // namespace talvik
