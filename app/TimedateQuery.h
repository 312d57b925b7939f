#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "timekeepers/TimeKeeper.h"

class QDBusPendingCall;

namespace talvik {

// How long the start waits, at most, for systemd's time service to answer.
// It answers in milliseconds once running; the bus starts it on the first
// question, which on a loaded machine takes a few hundred milliseconds.
inline constexpr std::chrono::milliseconds kTimedateAnswerBound{1000};

// The question to systemd's time and date service, over the system bus
// (org.freedesktop.timedate1: its properties NTP and NTPSynchronized). It is
// asked as the object is made and answered by State, so that the window can
// be built meanwhile. Only reads. No bus, no such service, an error or no
// answer within `bound` of the question: no state.
//
// The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the system's own.
class TTimedateQuery {
 public:
  explicit TTimedateQuery(std::chrono::milliseconds bound = kTimedateAnswerBound);
  ~TTimedateQuery();
  TTimedateQuery(const TTimedateQuery&) = delete;
  TTimedateQuery& operator=(const TTimedateQuery&) = delete;

  // The answer; waits for it the first time, within the bound.
  std::optional<TSystemdTimeState> State();

 private:
  std::optional<TSystemdTimeState> Answer() const;

  QString connectionName_;
  std::unique_ptr<QDBusPendingCall> call_;
  std::optional<std::optional<TSystemdTimeState>> answer_;
};

}  // namespace talvik
