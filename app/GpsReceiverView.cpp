#include "app/GpsReceiverView.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

#include "app/GpsButtonHint.h"
#include "app/SettingReport.h"

namespace talvik {

namespace {

// The heartbeat at rest: the form's initial text.
constexpr char kHeartbeatAtRest[] = "--";
// One character: the place is 10 pixels wide.
constexpr char kSearching[] = "?";

// Colours as 0x00BBGGRR.
constexpr std::uint32_t kFixColour = 0x7F0000;    // dark blue
constexpr std::uint32_t kNoFixColour = 0x7F7F7F;  // grey

QColor ColourOf(std::uint32_t bbggrr) {
  return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                static_cast<int>((bbggrr >> 16) & 0xFF));
}

QString BaudsText(std::uint32_t bauds) { return QStringLiteral("%1 bauds").arg(bauds); }

}  // namespace

TGpsReceiverView::TGpsReceiverView(QLabel& heartbeat, QLabel& utcTime, QAbstractButton& setting,
                                   QAbstractButton& linkButton)
    : heartbeat_(heartbeat), utcTime_(utcTime), setting_(setting), linkButton_(linkButton) {
  hint_.Action = linkButton.toolTip();
}

QString TGpsReceiverView::SearchMark() { return QString::fromUtf8(kSearching); }

QString TGpsReceiverView::ButtonPart(const TGpsReceiverStatus& status) {
  switch (status.State) {
    case TGpsReceiverState::Searching:
      return status.Switchable
                 ? QStringLiteral("Recherche de la vitesse du récepteur\u00a0: essai à ") +
                       BaudsText(status.Bauds)
                 : QStringLiteral("En attente des trames du récepteur");
    case TGpsReceiverState::Receiving:
      return status.Switchable
                 ? QStringLiteral("Récepteur à ") + BaudsText(status.Bauds)
                 : QStringLiteral("Récepteur USB ou Bluetooth (sa vitesse est sans objet)");
    case TGpsReceiverState::Mute:
      return QStringLiteral("Récepteur muet\u00a0: aucune trame valide depuis 3\u00a0s");
    case TGpsReceiverState::Gone:
      break;
  }
  return QStringLiteral("Récepteur débranché\u00a0: son port a disparu");
}

QString TGpsReceiverView::HeartbeatReport(const TGpsReceiverStatus& status) {
  return status.State == TGpsReceiverState::Receiving ? QString() : ButtonPart(status);
}

void TGpsReceiverView::Show(const TGpsReceiverStatus& status) {
  const bool searching = status.State == TGpsReceiverState::Searching;
  if (status.State != TGpsReceiverState::Receiving) {
    ShowFix(false);
    heartbeat_.setText(QString::fromUtf8(searching ? kSearching : kHeartbeatAtRest));
  } else if (heartbeat_.text() == SearchMark()) {
    // Until the next GGA flips it.
    heartbeat_.setText(QString::fromUtf8(kHeartbeatAtRest));
  }
  ShowReport(&heartbeat_, HeartbeatReport(status));
  ShowButtonPart(ButtonPart(status));
}

void TGpsReceiverView::ShowClosed() {
  if (heartbeat_.text() == SearchMark()) heartbeat_.setText(QString::fromUtf8(kHeartbeatAtRest));
  ShowReport(&heartbeat_, QString());
  ShowButtonPart(QString());
}

void TGpsReceiverView::ShowFix(bool valid) {
  // The label's look comes from its style sheet: the colour goes there.
  utcTime_.setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 13px;")
                             .arg(ColourOf(valid ? kFixColour : kNoFixColour).name()));
  setting_.setEnabled(valid);
}

void TGpsReceiverView::ShowPortsPart(const QString& ports) {
  hint_.Ports = ports;
  ShowButtonHint();
}

void TGpsReceiverView::ShowChronydPart(const QString& chronyd) {
  hint_.Chronyd = chronyd;
  ShowButtonHint();
}

void TGpsReceiverView::ShowButtonPart(const QString& receiver) {
  hint_.Receiver = receiver;
  ShowButtonHint();
}

void TGpsReceiverView::ShowButtonHint() {
  const QString hint = GpsButtonHint(hint_);
  linkButton_.setToolTip(hint);
  linkButton_.setAccessibleDescription(hint);
}

std::optional<TGpsWait> ReceiverWait(TGpsReceiverState state) {
  switch (state) {
    case TGpsReceiverState::Searching:
      return TGpsWait::Searching;
    case TGpsReceiverState::Mute:
      return TGpsWait::Mute;
    case TGpsReceiverState::Gone:
      return TGpsWait::Gone;
    case TGpsReceiverState::Receiving:
      break;
  }
  return std::nullopt;
}

}  // namespace talvik
