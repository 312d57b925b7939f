#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AutoTimer.h"
#include "app/KeeperNotice.h"
#include "app/WatchedClock.h"
#include "chronyfeed/ChronySocket.h"
#include "clock/SerialisedClock.h"
#include "clock/SystemClock.h"
#include "common/DateTime.h"
#include "gps/GpsDatePairing.h"
#include "gps/SatellitesInView.h"
#include "netstate/RouteWatch.h"
#include "serial/SerialDeviceWatch.h"
#include "sntp/IdSNTP.h"

class QLabel;
class QRadioButton;
namespace Ui {
class TFormMain;
}

namespace talvik {

class IAppDialogs;
class IConnectionState;
class IMonotonicClock;
class ISystemClock;
class ITimeZone;
class IUdpTransport;
class TChronyFeedView;
class TGpsNmea;
class TGpsReceiverView;
class TInternetCommand;
class TConnectionWatch;
class TPortBox;

// What the window works with. The program passes the machine's clock, zone,
// sockets and connection state and the Qt message boxes; tests pass fakes.
struct TFormPlatform {
  ISystemClock& Clock;
  const ITimeZone& Zone;
  // The SNTP client's datagram socket.
  std::unique_ptr<IUdpTransport> Udp;
  IConnectionState& Connection;
  IAppDialogs& Dialogs;
  // Tells how long ago the receiver's last date came.
  const IMonotonicClock& Monotonic;
  // The GPS link the GPS page opens, closes and listens to: the program's
  // GpsNmea.
  TGpsNmea& Gps;
  // Runs once the controls exist, before the creation steps: the program
  // puts its style in force there, so that Qt styles the controls once and
  // the creation steps' messages already wear the style.
  std::function<void()> ControlsBuilt = {};
  // Tells when the machine's serial devices change, so that the port list
  // follows; none: the list is read again only when it is opened.
  std::unique_ptr<ISerialDeviceWatch> PortWatch = {};
  // Tells when the kernel's links or routes change, so that the Internet
  // button follows the connection; none: the state is read at start and
  // when the GPS link closes.
  std::unique_ptr<IRouteWatch> RouteWatch = {};
  // chronyd's socket for the receiver's time; the tests' windows name a
  // socket of their own, or none (empty: nothing is sent).
  std::string ChronySocket = ChronySocketPath();
};

// The main window: three pages (Internet, GPS, automatic), their commands,
// and the clock setting both time sources use.
class TFormMain : public QWidget {
 public:
  // Builds the controls and runs the creation steps (FormCreate).
  explicit TFormMain(TFormPlatform platform, QWidget* parent = nullptr);
  ~TFormMain() override;

  // Sets the system clock to `DateHeure`: local time unless `GpsTime`, then
  // UTC. True when the system accepted it. `Uncertainty` is how far
  // `DateHeure` may be off, which the system keeps the clock synchronised
  // on; a caller that cannot tell leaves it unknown. It touches no control:
  // the Internet command calls it from the thread of its exchange.
  bool MiseHeure(TDateTime DateHeure, bool GpsTime,
                 std::chrono::microseconds Uncertainty = kUncertaintyUnknown);
  // The same, and when the clock was not set, why (Other when the time
  // zone could not tell). The reason is this setting's own, whatever the
  // other thread sets meanwhile.
  bool MiseHeure(TDateTime DateHeure, bool GpsTime, std::chrono::microseconds Uncertainty,
                 TClockRefusal& Refusal);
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

  // From the Internet command's start until its result or its error has
  // been shown.
  bool InternetCommandRunning() const;

  // The service of the system that keeps the clock, once known (none:
  // nothing keeps it): told with the first setting it will undo.
  void SetTimeKeeper(std::optional<TTimeKeeper> keeper);

 private:
  // Every clock setting, one at a time: the Internet command's, from the
  // thread of its exchange, and the GPS page's, from this one.
  TSerialisedClock settingClock_;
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
  void SetUpTabStyle();
  void ConnectHandlers();
  void Guarded(const std::function<void()>& handler);
  void SetUpGpsPage();
  void SetHintDuration(int milliseconds);
  // Offers the Internet button as the connection state and the GPS link
  // say, and tells why when it is not. Raises as AccesInternet does,
  // leaving the button as it was.
  void OfferInternetButton();
  // The kernel's links or routes changed.
  void ConnectionChanged();
  // What the Internet command ends with: its outcome, how far off the clock
  // was once an exchange set it, and why it failed when it did. A socket
  // error leaves the labels' texts and is shown in its box (`Error`).
  enum class TSntpOutcome { ClockSet, ClockNotSet, NoServerAnswer, SocketError };
  struct TSntpResult {
    TSntpOutcome Outcome;
    std::optional<double> OffsetSeconds = std::nullopt;
    QString Cause = {};
    std::string Error = {};
  };
  TSntpResult SetClockFromServer();
  void ShowSntpResult(const TSntpResult& result);
  // A command's status; `report`, what the setting changed or what the
  // request waits for, goes in the labels' tool tips.
  void ShowSntpStatus(const QString& text, const QString& report = {});
  void ShowGpsRequestStatus(const QString& text, const QString& report = {});
  void ShowGpsResultReport(const QString& report);
  // What a pending GPS setting waits for, told again as it changes. The
  // link's own state lags its start and stop events: its handlers say it.
  void ShowGpsWait(bool linkOpen);
  void ShowGpsButton(bool pressed);
  void ShowText(QLabel* label, const QString& text);

  // Handlers of the GPS link's events. Their errors end them and
  // are discarded by the link.
  void GpsStarted(TGpsNmea& Sender, const std::string& Data);
  void GpsStopped(TGpsNmea& Sender, const std::string& Data);
  void GpsGPGGA(TGpsNmea& Sender, const std::string& Data);
  void GpsGPGSA(TGpsNmea& Sender, const std::string& Data);
  void GpsGPGSV(TGpsNmea& Sender, const std::string& Data);
  void GpsGPRMC(TGpsNmea& Sender, const std::string& Data);
  // The receiver's status changed: searching, receiving, mute or gone.
  void GpsReceiverChanged(TGpsNmea& Sender, const std::string& Data);

  std::unique_ptr<Ui::TFormMain> ui_;
  ISystemClock& clock_;
  const ITimeZone& zone_;
  IConnectionState& connection_;
  IAppDialogs& dialogs_;
  const IMonotonicClock& monotonic_;
  TGpsNmea& gps_;
  // The port box as the machine's ports change.
  std::unique_ptr<TPortBox> portBox_;
  // The receiver's state on the GPS page.
  std::unique_ptr<TGpsReceiverView> receiverView_;
  bool shown_ = false;

  // The GPS page's state. The program has one window, so the window's own
  // fields serve as the page's state.
  // Flipped by every decoded GGA sentence: selects the heartbeat character.
  bool GpsTogle = false;
  // Status of the last decoded RMC sentence: true when it was "A".
  bool GpsFixValid = false;
  // Date of the last decoded RMC sentence (whole days), shown on the page.
  TDate GpsDate = 0;
  // UTC time of day of the last decoded GGA sentence plus 200 ms.
  TTime GpsUtcTime = 0;
  // The date a GGA time may be set with: only one of this opening's recent
  // RMC "A" sentences of the same UTC day.
  TGpsDatePairing gpsDates_;
  // Satellites in view, from the series of every system.
  TSatellitesInView gpsSatellites_;
  // LabelAuto shows the GPS request's status, which the setting's result
  // then explains.
  bool autoShowsGpsRequest_ = false;

  TKeeperNotice keeperNotice_{dialogs_};

  // The Internet command while it runs, and the look of the window then.
  std::unique_ptr<TInternetCommand> internet_;
  // Between the GPS link's start and stop events: the link's own state
  // lags them.
  bool gpsLinkOpen_ = false;
  std::unique_ptr<TConnectionWatch> connectionWatch_;
  // The receiver's time handed to chronyd while the link is open, and what
  // the GPS button tells of it.
  std::unique_ptr<TChronyFeedView> chronyFeed_;
};

// The program's single window.
extern TFormMain* FormMain;

}  // namespace talvik
