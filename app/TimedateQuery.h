#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "timekeepers/TimeKeeper.h"

namespace talvik {

// How long the start waits, at most, for systemd's time service to answer.
// It answers in milliseconds once running; the bus starts it on the first
// question, which on a loaded machine takes a few hundred milliseconds.
inline constexpr std::chrono::milliseconds kTimedateAnswerBound{1000};

// The question to systemd's time and date service, over the system bus
// (org.freedesktop.timedate1: its properties NTP and NTPSynchronized, each
// a boolean). It is asked on a thread of its own as the object is made, the
// whole of it (the connection to the bus included) over within `bound`, so
// that nothing of it holds the user-interface thread: no bus, no such
// service, an error, a property of another type or no answer within the
// bound: no state.
//
// The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the system's own.
class TTimedateQuery {
 public:
  using TAnswer = std::optional<TSystemdTimeState>;

  explicit TTimedateQuery(std::chrono::milliseconds bound = kTimedateAnswerBound);
  // Waits for the question's thread, which ends within the bound.
  ~TTimedateQuery();
  TTimedateQuery(const TTimedateQuery&) = delete;
  TTimedateQuery& operator=(const TTimedateQuery&) = delete;

  // Whether the question is over (answered, or given up); never waits.
  bool Finished() const;
  // The answer; waits for it, at most until the bound from the question.
  TAnswer State();
  // Calls `then` with the answer, through the event loop of the thread that
  // made this object, once the question is over (at the loop's next pass if
  // it is over already); never once `context`, an object of that thread, or
  // this object is gone.
  void WhenFinished(QObject* context, std::function<void(const TAnswer&)> then);

 private:
  void Ask(std::chrono::steady_clock::time_point deadline);
  void Deliver();

  mutable std::mutex mutex_;
  std::condition_variable over_;
  std::optional<TAnswer> answer_;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const TAnswer&)>>> waiting_;
  // Where the answer is handed to the event loop of this object's thread.
  std::unique_ptr<QObject> relay_ = std::make_unique<QObject>();
  std::thread worker_;
};

}  // namespace talvik
