#include "app/NoSerialPortHint.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>

namespace talvik {

namespace {

void ShowPorts(const QComboBox& box, QAbstractButton& button, const QString& hint) {
  const QString none = NoSerialPortText(box.count());
  button.setToolTip(none.isEmpty() ? hint : hint + QLatin1Char('\n') + none);
  button.setAccessibleDescription(none);
}

}  // namespace

QString NoSerialPortText(int ports) {
  if (ports > 0) return {};
  return QStringLiteral(
      "Aucun port série sur ce PC\u00a0: branchez le récepteur GPS, il apparaîtra dans la liste");
}

void FollowSerialPorts(QComboBox& box, QAbstractButton& button, const QString& hint) {
  const auto follow = [&box, &button, hint] { ShowPorts(box, button, hint); };
  QAbstractItemModel* model = box.model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &button, follow);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, &button, follow);
  QObject::connect(model, &QAbstractItemModel::modelReset, &button, follow);
  follow();
}

}  // namespace talvik
