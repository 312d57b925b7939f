#include "app/NoSerialPortHint.h"

#include <QAbstractItemModel>
#include <QComboBox>

namespace talvik {

QString NoSerialPortText(int ports) {
  if (ports > 0) return {};
  return QStringLiteral(
      "Aucun port série sur ce PC\u00a0: branchez le récepteur GPS, il apparaîtra dans la liste");
}

void FollowSerialPorts(QComboBox& box, std::function<void(const QString&)> show) {
  const auto follow = [&box, show = std::move(show)] { show(NoSerialPortText(box.count())); };
  QAbstractItemModel* model = box.model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &box, follow);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, &box, follow);
  QObject::connect(model, &QAbstractItemModel::modelReset, &box, follow);
  follow();
}

}  // namespace talvik
