#pragma once

#include <QString>
#include <optional>

#include "app/GpsButtonHint.h"
#include "app/SettingReport.h"
#include "gps/ReceiverWatch.h"

class QAbstractButton;
class QLabel;

namespace talvik {

// How the GPS page shows its receiver: the heartbeat's place, the UTC
// time's colour, the setting command and the GPS button's tool tip. The one
// place these follow the receiver's status and the fix; the page's handlers
// call it.
class TGpsReceiverView {
 public:
  TGpsReceiverView(QLabel& heartbeat, QLabel& utcTime, QAbstractButton& setting,
                   QAbstractButton& linkButton);

  // The receiver's status while the link is open. Without right sentences
  // (searching, mute, gone) the page shows no fix: the UTC time grey, the
  // setting command disabled, the heartbeat at rest; the last values stay.
  // Receiving again, the next RMC and GGA say the rest.
  void Show(const TGpsReceiverStatus& status);
  // The link has closed: nothing of its receiver is told any more, and a
  // search that was going on leaves the heartbeat at rest.
  void ShowClosed();
  // An RMC's status: the UTC time's colour and the setting command.
  void ShowFix(bool valid);

  // The GPS button's other parts: that there is no serial port, what
  // chronyd makes of the receiver's time (empty: nothing to tell).
  void ShowPortsPart(const QString& ports);
  void ShowChronydPart(const QString& chronyd);

  // The heartbeat's place while the line's speed is searched.
  static QString SearchMark();
  // What the GPS button's tool tip says of the receiver.
  static QString ButtonPart(const TGpsReceiverStatus& status);
  // What the heartbeat's tool tip says of the receiver; empty while
  // receiving.
  static QString HeartbeatReport(const TGpsReceiverStatus& status);

 private:
  void ShowButtonPart(const QString& receiver);
  void ShowButtonHint();

  QLabel& heartbeat_;
  QLabel& utcTime_;
  QAbstractButton& setting_;
  QAbstractButton& linkButton_;
  // The button's tool tip and accessible description, part by part; its
  // action is the form's own tool tip.
  TGpsButtonHintParts hint_;
};

// What a pending setting waits for while the link is open and its receiver
// sends no right sentence; none while it does.
std::optional<TGpsWait> ReceiverWait(TGpsReceiverState state);

}  // namespace talvik
