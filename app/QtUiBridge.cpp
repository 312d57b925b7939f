#include "app/QtUiBridge.h"

#include <QCoreApplication>

namespace talvik {

void QtEventPump::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void QtUiDispatcher::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
}

}  // namespace talvik
