#include "app/ConnectionWatch.h"

namespace talvik {

TConnectionWatch::TConnectionWatch(std::unique_ptr<IRouteWatch> watch,
                                   std::function<void()> changed, QObject* parent)
    : QObject(parent), watch_(std::move(watch)), changed_(std::move(changed)) {
  if (watch_ == nullptr || watch_->Descriptor() < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(watch_->Descriptor(), QSocketNotifier::Read);
  // Everything waiting is taken at once: one reading of the state for a
  // whole burst (an interface coming up brings its addresses and routes).
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    if (watch_->TakeChanges()) changed_();
  });
}

TConnectionWatch::~TConnectionWatch() = default;

}  // namespace talvik
