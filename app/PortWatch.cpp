#include "app/PortWatch.h"

namespace talvik {

TPortWatch::TPortWatch(std::unique_ptr<ISerialDeviceWatch> watch, std::function<void()> changed,
                       QObject* parent)
    : QObject(parent), watch_(std::move(watch)), changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { changed_(); });
  if (watch_ == nullptr || watch_->Descriptor() < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(watch_->Descriptor(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Activated(); });
}

TPortWatch::~TPortWatch() = default;

void TPortWatch::Activated() {
  // Each change (re)starts the wait: the listing runs once the burst is over.
  if (watch_->TakeChanges()) settle_.start();
}

}  // namespace talvik
