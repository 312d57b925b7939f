#include "app/KeeperNotice.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <string>

#include "app/AppDialogs.h"
#include "app/HandlerGuard.h"
#include "app/StartupNotice.h"

namespace talvik {

QString TKeeperNotice::AfterSetting(QObject* context) {
  if (!keeper_) return {};
  if (!told_) {
    told_ = true;
    QTimer::singleShot(0, context, [&dialogs = dialogs_, text = TimeKeeperNotice(*keeper_)] {
      RunHandler(dialogs, [&] { dialogs.Warning(text); });
    });
  }
  return QStringLiteral("%1, le service de temps du système, corrigera ou annulera cette mise à "
                        "l'heure")
      .arg(QString::fromStdString(keeper_->Name));
}

}  // namespace talvik
