#pragma once

#include <QString>
#include <optional>

#include "timekeepers/TimeKeeper.h"

class QObject;

namespace talvik {

class IAppDialogs;

// The system's time service that will undo the settings made here, told
// when it matters: with the first setting of the run, as a box right after
// it, then in each setting's report for the rest of the run.
class TKeeperNotice {
 public:
  explicit TKeeperNotice(IAppDialogs& dialogs) : dialogs_(dialogs) {}

  // The keeper of this machine's clock, once known; none keeps it.
  void SetKeeper(std::optional<TTimeKeeper> keeper) { keeper_ = std::move(keeper); }

  // After a setting was made: the line its report carries (empty when no
  // service keeps the clock). The first time in the run, the box too,
  // through the event loop of `context` once the setting's handler has
  // ended, so that nothing of the setting waits on it.
  QString AfterSetting(QObject* context);

 private:
  IAppDialogs& dialogs_;
  std::optional<TTimeKeeper> keeper_;
  bool told_ = false;
};

}  // namespace talvik
