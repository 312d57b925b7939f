#pragma once

#include <QWidget>
#include <memory>

#include "app/AutoTimer.h"
#include "app/WatchedClock.h"
#include "common/DateTime.h"
#include "sntp/IdSNTP.h"

class QRadioButton;
namespace Ui {
class TFormMain;
}

namespace talvik {

class IAppDialogs;
class IConnectionState;
class ISystemClock;
class ITimeZone;
class IUdpTransport;

// What the window works with. The program passes the machine's clock, zone,
// sockets and connection state and the Qt message boxes; tests pass fakes.
struct TFormPlatform {
  ISystemClock& Clock;
  const ITimeZone& Zone;
  // The SNTP client's datagram socket.
  std::unique_ptr<IUdpTransport> Udp;
  IConnectionState& Connection;
  IAppDialogs& Dialogs;
};

// The main window: three pages (Internet, GPS, automatic), their commands,
// and the clock setting both time sources use.
class TFormMain : public QWidget {
 public:
  // Builds the controls and runs the creation steps (FormCreate).
  explicit TFormMain(TFormPlatform platform, QWidget* parent = nullptr);
  ~TFormMain() override;

  // Sets the system clock to `DateHeure`: local time unless `GpsTime`, then
  // UTC. True when the system accepted it.
  bool MiseHeure(TDateTime DateHeure, bool GpsTime);
  // Whether the system reports an Internet connection; raises EPlatformError
  // when it cannot tell.
  bool AccesInternet();

  // Event handlers. Qt runs them through the handler guard; tests may call
  // them directly.
  void FormCreate();
  void BpMiseHeureSNTPClick();
  void BpGPSClick();
  void BpMiseHeureGPSClick();
  void RadioButtonClick(QRadioButton* Sender);
  void TimerAutoTimer();

  // A GPS clock setting was asked for and waits for the next GGA sentence.
  bool GpsSetPending = false;

 private:
  // The SNTP client's view of the clock; built before the client.
  TWatchedClock sntpClock_;

 public:
  // Non-visual components owned by the window.
  TIdSNTP IdSNTP1;
  TAutoTimer TimerAuto;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetUpControls();
  void ConnectHandlers();
  void Guarded(const std::function<void()>& handler);
  void SetUpGpsPage();
  void SetHintDuration(int milliseconds);
  void ShowSntpStatus(const QString& text);

  std::unique_ptr<Ui::TFormMain> ui_;
  ISystemClock& clock_;
  const ITimeZone& zone_;
  IConnectionState& connection_;
  IAppDialogs& dialogs_;
  bool shown_ = false;
};

// The program's single window.
extern TFormMain* FormMain;

}  // namespace talvik
