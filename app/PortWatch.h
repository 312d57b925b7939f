#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

#include "serial/SerialDeviceWatch.h"

namespace talvik {

// The Qt side of the serial device watch: waits for its descriptor on the
// event loop, and calls `changed` once the devices have settled after a
// change that may concern a serial device.
class TPortWatch : public QObject {
 public:
  // How long the devices must stay quiet before `changed` runs. Plugging a
  // device in is a burst: the kernel makes its node, udev writes its record
  // and adds links a moment later; unplugging removes the node just before
  // the sysfs entry the listing reads. One listing after the burst sees the
  // device as the system left it.
  static constexpr int kSettleMs = 250;

  TPortWatch(std::unique_ptr<ISerialDeviceWatch> watch, std::function<void()> changed,
             QObject* parent = nullptr);
  ~TPortWatch() override;

 private:
  void Activated();

  std::unique_ptr<ISerialDeviceWatch> watch_;
  // Goes before the descriptor it waits on.
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer settle_;
  std::function<void()> changed_;
};

}  // namespace talvik
