#include "app/FormMain.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>
#include <clocale>
#include <cmath>

#include "app/Accessibility.h"
#include "app/AppDialogs.h"
#include "app/BusyControl.h"
#include "app/ButtonHints.h"
#include "app/CaptionFit.h"
#include "app/ChronyFeedView.h"
#include "app/CompactTabStyle.h"
#include "app/ConnectionWatch.h"
#include "app/GpsReceiverView.h"
#include "app/HandlerGuard.h"
#include "app/Icons.h"
#include "app/InternetCommand.h"
#include "app/Keyboard.h"
#include "app/NoSerialPortHint.h"
#include "app/NtsReport.h"
#include "app/PageCaptions.h"
#include "app/PortBox.h"
#include "app/ProgramFont.h"
#include "app/Resources.h"
#include "app/SettingReport.h"
#include "app/SntpFailure.h"
#include "app/SntpServers.h"
#include "app/TimeText.h"
#include "clock/LocalClock.h"
#include "clock/MonotonicClock.h"
#include "clock/SystemClock.h"
#include "common/Errors.h"
#include "common/NumberText.h"
#include "gps/GpsNmea.h"
#include "netstate/ConnectionState.h"
#include "sntp/SettingUncertainty.h"
#include "timezone/TimeZone.h"
#include "udp/UdpTransport.h"
#include "ui_FormMain.h"

namespace talvik {

TFormMain* FormMain = nullptr;

namespace {

constexpr int kClientWidth = 279;
constexpr int kClientHeight = 216;
constexpr int kHintDuration = 10'000;
constexpr int kInitialTimerInterval = 10'000;
constexpr std::uint16_t kSntpPort = 123;
constexpr std::uint32_t kGpsBauds = 4800;
constexpr int kMsecsPerMinute = 60'000;

// The radio buttons' tags.
constexpr int kTagOff = 1;
constexpr int kTagInternet = 2;
constexpr int kTagGps = 3;

// Labels of a fixed size; the others take the size of their text.
bool HasFixedSize(const QLabel* label) {
  static const QStringList fixedSize = {"Label1", "LabelSntp", "LabeGpslEtat", "LabelLonGA",
                                        "LabelMiseHeureGPS"};
  return fixedSize.contains(label->objectName());
}

// Space kept between a caption and the control to its right.
constexpr int kCaptionGap = 2;

// The width a caption may take: its own when its size is fixed; else up to
// the next control to its right on its row, or to its parent's edge. The
// form places the controls; this only keeps a long value from running into
// its neighbour.
int CaptionRoom(const QLabel* label) {
  if (HasFixedSize(label)) return label->width();
  const QWidget* parent = label->parentWidget();
  const QRect own = label->geometry();
  int right = parent->width();
  for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QRect g = other->geometry();
    if (other == label || g.x() <= own.x()) continue;
    if (g.top() > own.bottom() || g.bottom() < own.top()) continue;
    right = std::min(right, g.x());
  }
  return right - own.x() - kCaptionGap;
}

constexpr char kClockSet[] = "Mise a l'heure a ";
constexpr char kClockNotSet[] = "ECHEC de la mise a l'heure ";
constexpr char kNoServerAnswer[] = "ECHEC acces au serveur SNTP";
constexpr char kGpsPending[] = "en cours....";
constexpr char kGpsNoFix[] = "Pas de Reception..(Fix)";
constexpr char kGpsPortGone[] = "Pas de Reception..(Port)";

// The heartbeat, selected by GpsTogle.
const char* const HeartbeatChars[2] = {"/", "\\"};

// A coordinate's absolute value with 6 decimals, "° " and its hemisphere.
QString CoordinateText(double degrees, char hemisphere) {
  return QString::fromStdString(FormatFixed(std::fabs(degrees), 6)) + QStringLiteral("° ") +
         QString(QChar::fromLatin1(hemisphere));
}

}  // namespace

TFormMain::TFormMain(TFormPlatform platform, QWidget* parent)
    : QWidget(parent),
      settingClock_(platform.Clock),
      sntpClock_(settingClock_),
      IdSNTP1(std::move(platform.Udp), sntpClock_, platform.Zone),
      TimerAuto(this),
      ui_(std::make_unique<Ui::TFormMain>()),
      clock_(settingClock_),
      zone_(platform.Zone),
      connection_(platform.Connection),
      dialogs_(platform.Dialogs),
      monotonic_(platform.Monotonic),
      gps_(platform.Gps) {
  SetUpControls();
  portBox_ = std::make_unique<TPortBox>(*ui_->ComboBoxGPS, gps_, dialogs_,
                                        std::move(platform.PortWatch));
  chronyFeed_ =
      std::make_unique<TChronyFeedView>(ChronycProgram(), QStringList{}, platform.ChronySocket);
  receiverView_ = std::make_unique<TGpsReceiverView>(*ui_->LabeGpslEtat, *ui_->LabelHeureUTCCGA,
                                                     *ui_->BpMiseHeureGPS, *ui_->BpGPS);
  chronyFeed_->OnHintChanged = [this](const QString& hint) {
    receiverView_->ShowChronydPart(hint);
  };
  FollowSerialPorts(*ui_->ComboBoxGPS,
                    [this](const QString& ports) { receiverView_->ShowPortsPart(ports); });
  // An unplugged receiver's device back under its name: the link takes it
  // up again by itself.
  portBox_->SetOnDevicesChanged([this] { Guarded([this] { gps_.Reopen(); }); });
  ConnectHandlers();
  if (platform.ControlsBuilt) platform.ControlsBuilt();
  SetUpTabStyle();
  Guarded([this] { FormCreate(); });
  if (platform.RouteWatch) {
    connectionWatch_ = std::make_unique<TConnectionWatch>(std::move(platform.RouteWatch),
                                                          [this] { ConnectionChanged(); });
  }
}

// The Internet command's thread uses the SNTP client and the clocks: it
// ends, cancelled, before they go.
TFormMain::~TFormMain() {
  connectionWatch_.reset();
  internet_.reset();
}

void TFormMain::SetUpControls() {
  InitResources();
  // The program's default font, also for its message boxes. Set for the
  // application, before the controls exist, it is every control's, whatever
  // font a desktop gives some kinds of control; with a style sheet in force,
  // Qt gives controls it polishes the application's font, not the window's.
  // A theme may replace both later: the program's style carries the font
  // too.
  QApplication::setFont(ProgramFont());
  // Before the controls exist: changing the flags later re-polishes every
  // control.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  InstallAccessibility();
  ui_->setupUi(this);
  SetUpAccessibility(*ui_);
  setFixedSize(kClientWidth, kClientHeight);
  // The program gives the application its icon before any window; read it
  // again only where nobody did (a window made on its own, as in tests).
  if (QApplication::windowIcon().isNull()) setWindowIcon(AppIcon());

  FitCaptionsWhenShown(ui_->PageControl1, HasFixedSize);
  SetUpPageKeys(ui_->PageControl1);

  // The form's reader drops a text made only of blanks.
  ui_->LabelAuto->setText(QString(25, QLatin1Char(' ')));

  internet_ = std::make_unique<TInternetCommand>(*this, *ui_->BpMiseHeureSNTP, dialogs_,
                                                 [this] { IdSNTP1.Cancel(); });

  const QIcon shield = ShieldIcon();
  ui_->BpMiseHeureSNTP->setIcon(shield);
  ui_->BpMiseHeureGPS->setIcon(shield);
  ShowButtonHint(ui_->BpMiseHeureGPS, GpsSettingButtonDescription(), {});

  // The latching button's glyph: a lamp, dark while released, lit while
  // pressed; the disabled look is drawn from it.
  ui_->BpGPS->setIcon(LampIcon());
  ui_->BpGPS->setIconSize(QSize(10, 10));
  ui_->BpGPS->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  ui_->ComboBoxSntp->addItems(SntpServers());
  ui_->ComboBoxSntp->setCurrentIndex(kDefaultSntpServer);
  ShowNtsOffers(*ui_->ComboBoxSntp);

  static const QRegularExpression twoDigits(QStringLiteral("[0-9]{0,2}"));
  ui_->EditTimer->setValidator(new QRegularExpressionValidator(twoDigits, ui_->EditTimer));

  IdSNTP1.Port = kSntpPort;
  TimerAuto.SetEnabled(false);
  TimerAuto.SetInterval(kInitialTimerInterval);
}

// The tabs' narrow margins. After the program's style: Qt lays a style
// sheet over a control's own style only when the sheet is in force first.
void TFormMain::SetUpTabStyle() {
  auto* tabStyle = new TCompactTabStyle;
  tabStyle->setParent(ui_->PageControl1->tabBar());
  ui_->PageControl1->tabBar()->setStyle(tabStyle);
}

void TFormMain::ConnectHandlers() {
  connect(ui_->BpMiseHeureSNTP, &QPushButton::clicked, this,
          [this] { Guarded([this] { BpMiseHeureSNTPClick(); }); });
  // Every way of changing the latching button's state (a click, the space
  // bar, an assistive technology's Toggle or Press) runs the command; then
  // the button shows the link's real state, whatever the command did.
  connect(ui_->BpGPS, &QToolButton::toggled, this, [this] {
    Guarded([this] { BpGPSClick(); });
    ShowGpsButton(gps_.Actif());
  });
  connect(ui_->BpMiseHeureGPS, &QPushButton::clicked, this,
          [this] { Guarded([this] { BpMiseHeureGPSClick(); }); });
  for (QRadioButton* radio : {ui_->RadioButtonOff, ui_->RadioButtonSNTP, ui_->RadioButtonGps}) {
    // Only a button that becomes checked runs the handler.
    connect(radio, &QRadioButton::toggled, this, [this, radio](bool checked) {
      if (checked) Guarded([this, radio] { RadioButtonClick(radio); });
    });
  }
  TimerAuto.OnTimer = [this] { Guarded([this] { TimerAutoTimer(); }); };
}

void TFormMain::Guarded(const std::function<void()>& handler) { RunHandler(dialogs_, handler); }

// The creation steps, in order. An error in one skips the rest; the guard
// around the call shows it and the window opens all the same.
void TFormMain::FormCreate() {
  // "." for numbers during the whole run. Qt set the C library's locale from
  // the environment when the application started; numbers are parsed and
  // formatted by our own code with ".", and this keeps any other reader of
  // the C or Qt locale on "." too.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());

  SetUpGpsPage();
  SetHintDuration(kHintDuration);

  GpsSetPending = false;
  ui_->BpMiseHeureGPS->setEnabled(false);

  OfferInternetButton();
}

void TFormMain::OfferInternetButton() {
  if (gpsLinkOpen_) {
    internet_->Offer(false, GpsLinkOpenText());
    return;
  }
  const bool connected = AccesInternet();
  internet_->Offer(connected, NoNetworkText());
}

// Not a command of the user's: a state that cannot be read leaves the
// button as it was, without a box each time the network changes.
void TFormMain::ConnectionChanged() {
  if (gpsLinkOpen_) return;
  try {
    OfferInternetButton();
  } catch (const std::exception&) {
  }
}

// Binds the GPS link's events to this window's handlers, fills the port
// list and its hint, selects the first port.
void TFormMain::SetUpGpsPage() {
  TGpsNmea& link = gps_;
  // The link outlives the window: a handler finds the window gone and does
  // nothing.
  using THandler = void (TFormMain::*)(TGpsNmea&, const std::string&);
  auto bind = [window = QPointer<TFormMain>(this)](THandler handler) -> TGpsPortEvent {
    return [window, handler](TGpsNmea& sender, const std::string& data) {
      if (window) (window.data()->*handler)(sender, data);
    };
  };
  link.SetOnGpsStart(bind(&TFormMain::GpsStarted));
  link.SetOnGpsStop(bind(&TFormMain::GpsStopped));
  // Each sentence also goes to chronyd's feed, first.
  auto bindSentence = [window = QPointer<TFormMain>(this),
                       bind](THandler handler) -> TGpsPortEvent {
    return [window, page = bind(handler)](TGpsNmea& sender, const std::string& data) {
      if (window) window->chronyFeed_->Sentence(sender.RaisedSentence());
      page(sender, data);
    };
  };
  link.SetOnGPGGA(bindSentence(&TFormMain::GpsGPGGA));
  link.SetOnGPGSA(bindSentence(&TFormMain::GpsGPGSA));
  link.SetOnGPGSV(bindSentence(&TFormMain::GpsGPGSV));
  link.SetOnGPRMC(bindSentence(&TFormMain::GpsGPRMC));
  link.SetOnReceiverChange(bind(&TFormMain::GpsReceiverChanged));

  portBox_->Fill();
}

// Qt has no application-wide tool tip time: every control of the window
// gets it.
void TFormMain::SetHintDuration(int milliseconds) {
  setToolTipDuration(milliseconds);
  for (QWidget* child : findChildren<QWidget*>()) child->setToolTipDuration(milliseconds);
}

bool TFormMain::MiseHeure(TDateTime DateHeure, bool GpsTime,
                          std::chrono::microseconds Uncertainty) {
  TClockRefusal refusal = TClockRefusal::Other;
  return MiseHeure(DateHeure, GpsTime, Uncertainty, refusal);
}

bool TFormMain::MiseHeure(TDateTime DateHeure, bool GpsTime, std::chrono::microseconds Uncertainty,
                          TClockRefusal& Refusal) {
  // A clock of this setting's own over the shared one: the refusal it keeps
  // is taken in the same turn as the setting.
  TWatchedClock setting(settingClock_);
  const bool set = SetClockWithOffsetInForceNow(setting, zone_, DateHeure, GpsTime, Uncertainty);
  Refusal = set ? TClockRefusal::Other : setting.LastRefusal();
  return set;
}

bool TFormMain::AccesInternet() { return connection_.Connected(); }

bool TFormMain::InternetCommandRunning() const { return internet_->Running(); }

void TFormMain::SetTimeKeeper(std::optional<TTimeKeeper> keeper) {
  keeperNotice_.SetKeeper(std::move(keeper));
}

// The exchanges wait on the network: they run on a thread of their own, and
// the result is shown here once they have ended. A click, a tick or the
// choice of the mode while a command runs (its error box included) starts
// none: it would change the host under the running one.
void TFormMain::BpMiseHeureSNTPClick() {
  if (internet_->Running()) return;
  if (ui_->ComboBoxSntp->currentText().isEmpty())
    ui_->ComboBoxSntp->setCurrentIndex(kDefaultSntpServer);
  IdSNTP1.Host = ui_->ComboBoxSntp->currentText().trimmed().toStdString();
  IdSNTP1.Port = kSntpPort;

  auto result = std::make_shared<TSntpResult>();
  internet_->Start([this, result] { *result = SetClockFromServer(); },
                   [this, result] { ShowSntpResult(*result); });
}

// On the exchange's thread: the SNTP client, the clocks and the zone, no
// control. An error of the socket or the resolver ends it, and is shown,
// with the server it was asking.
TFormMain::TSntpResult TFormMain::SetClockFromServer() {
  sntpClock_.Forget();
  std::optional<double> offsetSeconds;
  try {
    if (!IdSNTP1.SyncTime()) {
      const TSntpExchange& first = IdSNTP1.LastExchange();
      // A server that answered while the clock refused (the right to set
      // it is missing) is no failure to reach the server: it said how far
      // off the clock is.
      if (first.Reply == TSntpReply::Usable && sntpClock_.LastWriteRefused()) {
        return {TSntpOutcome::ClockNotSet, std::nullopt,
                ClockNotCorrectedReport(IdSNTP1.AdjustmentTime() * kSecondsPerDay,
                                        SntpSource(IdSNTP1.Host), sntpClock_.LastRefusal())};
      }
      return {TSntpOutcome::NoServerAnswer, std::nullopt,
              SntpReplyCause(first, IdSNTP1.ReceiveTimeout)};
    }
    // How far off the clock was, from the exchange that set it; the next
    // exchange measures the clock just set.
    offsetSeconds = IdSNTP1.AdjustmentTime() * kSecondsPerDay;
    const TDateTime serverTime = IdSNTP1.DateTime();
    if (serverTime == 0) {
      return {TSntpOutcome::ClockNotSet, offsetSeconds,
              SntpReplyCause(IdSNTP1.LastExchange(), IdSNTP1.ReceiveTimeout)};
    }
    TClockRefusal refusal = TClockRefusal::Other;
    if (!MiseHeure(serverTime, false, TransmitTimeUncertainty(IdSNTP1.RoundTripDelay()), refusal)) {
      return {TSntpOutcome::ClockNotSet, offsetSeconds,
              QStringLiteral("La seconde mise à l'heure n'a pas été faite\u00a0: ") +
                  ClockRefusalText(refusal)};
    }
    return {TSntpOutcome::ClockSet, offsetSeconds};
  } catch (const ESocketError& e) {
    return {TSntpOutcome::SocketError, offsetSeconds, SntpSocketCause(IdSNTP1.LastExchange(), e),
            std::string(e.what()) + "\nServeur\u00a0: " + IdSNTP1.Host};
  }
}

// The one place the Internet command's result is shown. Once the first
// exchange has set the clock, the tool tips say by how much, whatever the
// second write did.
void TFormMain::ShowSntpResult(const TSntpResult& result) {
  // An offset comes from an exchange that gave a time: with a server that
  // offers NTS, only an authenticated one does.
  QString report = SntpSettingReport(result.OffsetSeconds, SntpSource(IdSNTP1.Host), result.Cause);
  if (result.OffsetSeconds) report = WithAuthentication(report, IdSNTP1.LastExchange().Nts);
  switch (result.Outcome) {
    case TSntpOutcome::ClockSet:
      ShowSntpStatus(QString::fromUtf8(kClockSet) + LongTimeText(zone_.UtcToLocal(clock_.NowUtc())),
                     WithNote(report, keeperNotice_.AfterSetting(this)));
      break;
    case TSntpOutcome::ClockNotSet:
      ShowSntpStatus(QString::fromUtf8(kClockNotSet), report);
      break;
    case TSntpOutcome::NoServerAnswer:
      ShowSntpStatus(QString::fromUtf8(kNoServerAnswer), report);
      break;
    case TSntpOutcome::SocketError:
      // The labels keep their texts; their tool tips say what went wrong.
      ShowReport(ui_->LabelSntp, report);
      ShowReport(ui_->LabelAuto, report);
      throw Exception(result.Error);
  }
}

void TFormMain::ShowSntpStatus(const QString& text, const QString& report) {
  ShowText(ui_->LabelSntp, text);
  ShowText(ui_->LabelAuto, text);
  ShowReport(ui_->LabelSntp, report);
  ShowReport(ui_->LabelAuto, report);
  autoShowsGpsRequest_ = false;
}

void TFormMain::ShowGpsRequestStatus(const QString& text, const QString& report) {
  ShowText(ui_->LabelMiseHeureGPS, text);
  ShowText(ui_->LabelAuto, text);
  ShowReport(ui_->LabelMiseHeureGPS, report);
  ShowReport(ui_->LabelAuto, report);
  autoShowsGpsRequest_ = true;
}

// The GPS setting's result is shown on the GPS page alone; LabelAuto, which
// shows its request, has it in its tool tip.
void TFormMain::ShowGpsResultReport(const QString& report) {
  ShowReport(ui_->LabelMiseHeureGPS, report);
  if (autoShowsGpsRequest_) ShowReport(ui_->LabelAuto, report);
}

void TFormMain::ShowGpsWait(bool linkOpen) {
  if (!GpsSetPending) return;
  TGpsWait wait = TGpsWait::Position;
  if (!linkOpen)
    wait = TGpsWait::PortClosed;
  else if (const std::optional<TGpsWait> receiver = ReceiverWait(gps_.Receiver().State))
    wait = *receiver;
  else if (!GpsFixValid)
    wait = TGpsWait::Fix;
  else if (!gpsDates_.HasFreshDate(monotonic_.Now()))
    wait = TGpsWait::FreshDate;
  ShowGpsResultReport(GpsWaitReport(wait));
}

// Every value a receiver or a command can make long goes through here: it
// stays within the room the form gives its label.
void TFormMain::ShowText(QLabel* label, const QString& text) {
  const QString before = WholeText(label);
  label->ensurePolished();
  ShowFitted(label, text, CaptionRoom(label));
  if (!HasFixedSize(label)) label->adjustSize();
  AnnounceChange(label, before);
}

// Shows the latching button pressed or released without running its
// command: only the user's changes of its state do.
void TFormMain::ShowGpsButton(bool pressed) {
  const QSignalBlocker quiet(ui_->BpGPS);
  ui_->BpGPS->setChecked(pressed);
}

// The latching button has already changed its look when this runs; the
// link's start and stop events and a failed opening set it to the link's
// state.
void TFormMain::BpGPSClick() {
  // A command that comes while the link opens or closes (let through by the
  // events the opening or closing processes: "Par GPS" chosen meanwhile, a
  // press that reaches the button all the same) leaves the link to the
  // command in progress, which shows its own outcome. Nothing failed.
  const TGpsLinkState state = gps_.State();
  if (state == TGpsLinkState::Opening || state == TGpsLinkState::Closing) return;
  const TBusyControl busy(ui_->BpGPS);
  if (gps_.Actif()) {
    gps_.Close();
    return;
  }
  // Only the entry the box reports as selected counts, not a typed name.
  std::int32_t number = 0;
  const int selected = ui_->ComboBoxGPS->currentIndex();
  if (selected >= 0)
    number = StrToIntDef(ui_->ComboBoxGPS->itemText(selected).mid(3).toStdString(), 0);
  gps_.SetPort(static_cast<std::uint16_t>(number));
  gps_.SetBauds(kGpsBauds);
  // The box shows the port being opened until the opening ends.
  const TPortBox::THold portShown = portBox_->Hold();
  if (!gps_.Open()) {
    ShowGpsButton(false);
    // Runs the automatic page's handler for "Arret".
    if (ui_->RadioButtonGps->isChecked()) ui_->RadioButtonOff->setChecked(true);
    TimerAuto.SetEnabled(false);
  }
}

// Requests a setting: the next GGA sentence that pairs with a date sets the
// clock.
void TFormMain::BpMiseHeureGPSClick() {
  // A closed link's receiver that was unplugged would keep the request
  // waiting for an opening that cannot come.
  if (GpsFixValid && !gps_.Actif() && !gps_.DevicePresent()) {
    ShowGpsRequestStatus(QString::fromUtf8(kGpsPortGone), GpsPortGoneReport(gps_.Port()));
  } else if (GpsFixValid) {
    GpsSetPending = true;
    ShowGpsRequestStatus(QString::fromUtf8(kGpsPending));
    ShowGpsWait(gps_.Actif());
    ui_->BpMiseHeureGPS->setEnabled(false);
  } else {
    ShowGpsRequestStatus(QString::fromUtf8(kGpsNoFix), GpsNoFixReport());
  }
}

void TFormMain::GpsStarted(TGpsNmea& Sender, const std::string&) {
  chronyFeed_->LinkOpened(Sender.Bauds());
  ShowGpsButton(true);
  portBox_->LinkOpened();
  ui_->ComboBoxGPS->setEnabled(false);
  gpsLinkOpen_ = true;
  OfferInternetButton();
  // Dates of an earlier opening never complete a setting, nor do its
  // satellites count.
  gpsDates_.Forget();
  gpsSatellites_.Forget();
  receiverView_->Show(Sender.Receiver());
  ShowGpsWait(true);
  if (ui_->RadioButtonGps->isChecked()) {
    TimerAuto.SetEnabled(true);
    BpMiseHeureGPSClick();
  }
}

void TFormMain::GpsStopped(TGpsNmea&, const std::string&) {
  chronyFeed_->LinkClosed();
  ShowGpsButton(false);
  ui_->ComboBoxGPS->setEnabled(true);
  portBox_->LinkClosed();
  receiverView_->ShowClosed();
  ShowGpsWait(false);
  // Stays disabled when the connection state cannot be told: the link
  // discards the error.
  gpsLinkOpen_ = false;
  try {
    OfferInternetButton();
  } catch (...) {
    internet_->Offer(false, ConnectionUnknownText());
    throw;
  }
}

void TFormMain::GpsGPGGA(TGpsNmea& Sender, const std::string& Data) {
  const TGPGGA gga = Sender.DecodeGPGGA(Data);
  if (!gga.Decoding) return;

  GpsTogle = !GpsTogle;
  // One of two characters, which its fixed place was made for: set as it is,
  // without the fitting, since the clock setting below waits for it.
  ui_->LabeGpslEtat->setText(QString::fromLatin1(HeartbeatChars[GpsTogle ? 1 : 0]));
  GpsUtcTime = GpsTimeOfDay(gga.UTCtimeOfPositionFix);

  // Every GGA goes through the pairing, which sees the day change, and
  // refuses a GGA that waited too long to set the clock.
  const std::optional<TDateTime> utc =
      gpsDates_.Gga(gga.UTCtimeOfPositionFix, monotonic_.Now(), Sender.RaisedSentenceAge());
  if (GpsSetPending && utc) {
    // The receiver's time is UTC and the clock keeps UTC: set it as it is.
    // Taken to local time with the rules of its date and back with the
    // offset in force now, it would come out an hour wrong whenever the two
    // differ (a clock left in winter, set from a summer fix).
    const double offsetSeconds = (*utc - clock_.NowUtc()) * kSecondsPerDay;
    TClockRefusal refusal = TClockRefusal::Other;
    const bool set = MiseHeure(*utc, true, kGpsTimeUncertainty, refusal);
    ShowText(ui_->LabelMiseHeureGPS,
             set ? QString::fromUtf8(kClockSet) + LongTimeText(zone_.UtcToLocal(clock_.NowUtc()))
                 : QString::fromUtf8(kClockNotSet));
    ShowGpsResultReport(
        set ? WithNote(ClockOffsetReport(offsetSeconds, GpsSource(gps_.Port())),
                       keeperNotice_.AfterSetting(this))
            : ClockNotCorrectedReport(offsetSeconds, GpsSource(gps_.Port()), refusal));
    GpsSetPending = false;
    ui_->BpMiseHeureGPS->setEnabled(true);
  }
  ShowGpsWait(true);

  ShowText(ui_->LabelHeureUTCCGA, LongTimeText(GpsUtcTime));
  ShowText(ui_->LabelLatGA, CoordinateText(gga.Latitude, gga.LatitudeHemisphere));
  ShowText(ui_->LabelLonGA, CoordinateText(gga.Longitude, gga.LongitudeHemisphere));
  ShowText(ui_->LabelGpsSatInUse, QString::number(gga.NumberOfSatellitesInUse));
  ShowText(ui_->LabelGpsDOP,
           QString::fromStdString(Sender.Precision(gga.HorizontalDilutionOfPrecision)));
  ShowText(ui_->LabelGpsQualite,
           QString::fromStdString(Sender.Qualite(gga.HorizontalDilutionOfPrecision)));
}

// The fix type is not shown.
void TFormMain::GpsGPGSA(TGpsNmea& Sender, const std::string& Data) { Sender.DecodeGPGSA(Data); }

void TFormMain::GpsGPGSV(TGpsNmea& Sender, const std::string& Data) {
  const TGPGSV gsv = Sender.DecodeGPGSV(Data);
  if (!gsv.Decoding) return;
  ShowText(ui_->LabelGpsSatVisibles,
           QString::number(gpsSatellites_.Gsv(Data, gsv.TotalNumberSatellitesInView)));
}

void TFormMain::GpsGPRMC(TGpsNmea& Sender, const std::string& Data) {
  // An RMC whose date cannot be read ends this handler, and must not leave
  // an older date to pair with: the date goes first, and only a readable
  // RMC "A" brings one back.
  gpsDates_.Forget();
  const TGPRMC rmc = Sender.DecodeGPRMC(Data);
  if (!rmc.Decoding) return;
  GpsFixValid = rmc.Status;
  gpsDates_.Rmc(Data, rmc.Status, rmc.DateOfPositionFix, monotonic_.Now());
  ShowGpsWait(true);
  receiverView_->ShowFix(rmc.Status);
  GpsDate = rmc.DateOfPositionFix;
  ShowText(ui_->LabelGpsDate, ShortDateText(GpsDate));
}

void TFormMain::GpsReceiverChanged(TGpsNmea& Sender, const std::string&) {
  const TGpsReceiverStatus receiver = Sender.Receiver();
  // Without right sentences the receiver's last fix is no longer known: as
  // for a void fix, until its next RMC says.
  if (receiver.State != TGpsReceiverState::Receiving) GpsFixValid = false;
  // The cycles that chronyd is fed start anew at the speed found.
  if (receiver.State == TGpsReceiverState::Receiving) chronyFeed_->ReceiverFound(receiver.Bauds);
  receiverView_->Show(receiver);
  ShowGpsWait(true);
  // Its device may be back already.
  if (receiver.State == TGpsReceiverState::Gone) Sender.Reopen();
}

// Runs when a radio button becomes checked, by a click or by the program.
// A period that is not an integer text raises before anything changes.
void TFormMain::RadioButtonClick(QRadioButton* Sender) {
  if (ui_->EditTimer->text().isEmpty()) ui_->EditTimer->setText(QStringLiteral("1"));
  const std::int32_t minutes = StrToInt(ui_->EditTimer->text().toStdString());
  // At most two characters: no overflow.
  TimerAuto.SetInterval(minutes * kMsecsPerMinute);
  switch (Sender->property("tag").toInt()) {
    case kTagOff:
      TimerAuto.SetEnabled(false);
      break;
    case kTagInternet:
      TimerAuto.SetEnabled(true);
      BpMiseHeureSNTPClick();
      break;
    case kTagGps:
      // Once open, the start event starts the timer and requests a setting.
      if (!gps_.Actif()) BpGPSClick();
      break;
  }
}

// The commands run even while their buttons are disabled.
void TFormMain::TimerAutoTimer() {
  if (ui_->RadioButtonSNTP->isChecked()) BpMiseHeureSNTPClick();
  if (ui_->RadioButtonGps->isChecked()) BpMiseHeureGPSClick();
}

void TFormMain::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

}  // namespace talvik
