#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace talvik {

// A periodic timer with an enabled flag and an interval in milliseconds. It
// ticks only while enabled with an interval above 0: a Qt timer with interval
// 0 would fire at every pass of the event loop, whereas a period of 0 means
// "never". Changing the interval of an enabled timer starts the period anew.
class TAutoTimer : public QObject {
 public:
  explicit TAutoTimer(QObject* parent = nullptr);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  // Whether ticks are coming.
  bool Running() const { return timer_.isActive(); }
  // Milliseconds left until the next tick; -1 when none is coming.
  int RemainingTime() const { return timer_.remainingTime(); }

  std::function<void()> OnTimer;

 private:
  void Update();

  QTimer timer_;
  bool enabled_ = false;
  int interval_ = 1000;
};

}  // namespace talvik
