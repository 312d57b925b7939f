#include "app/FormMain.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <clocale>

#include "app/AppDialogs.h"
#include "app/CompactTabStyle.h"
#include "app/HandlerGuard.h"
#include "app/Resources.h"
#include "app/SntpServers.h"
#include "app/TimeText.h"
#include "clock/MiseHeure.h"
#include "clock/SystemClock.h"
#include "netstate/ConnectionState.h"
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

// The default font: Tahoma, 8 points at 96 dots per inch. Where Tahoma is
// missing, Liberation Sans (Arial's widths) keeps the captions within their
// places; DejaVu Sans, wider, is the last resort.
QFont DefaultFont() {
  QFont font;
  for (const char* family : {"Tahoma", "Liberation Sans", "DejaVu Sans"}) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      font.setFamily(QString::fromLatin1(family));
      break;
    }
  }
  font.setPixelSize(11);
  return font;
}

constexpr char kClockSet[] = "Mise a l'heure a ";
constexpr char kClockNotSet[] = "ECHEC de la mise a l'heure ";
constexpr char kNoServerAnswer[] = "ECHEC acces au serveur SNTP";

}  // namespace

TFormMain::TFormMain(TFormPlatform platform, QWidget* parent)
    : QWidget(parent),
      sntpClock_(platform.Clock),
      IdSNTP1(std::move(platform.Udp), sntpClock_, platform.Zone),
      TimerAuto(this),
      ui_(std::make_unique<Ui::TFormMain>()),
      clock_(platform.Clock),
      zone_(platform.Zone),
      connection_(platform.Connection),
      dialogs_(platform.Dialogs) {
  SetUpControls();
  ConnectHandlers();
  Guarded([this] { FormCreate(); });
}

TFormMain::~TFormMain() = default;

void TFormMain::SetUpControls() {
  InitResources();
  // The program's default font, also for its message boxes. Set for the
  // application: with a style sheet in force, Qt gives controls it polishes
  // the application's font rather than the window's.
  const QFont font = DefaultFont();
  QApplication::setFont(font);
  ui_->setupUi(this);
  // And for every control by name: the page control's tab bar would keep a
  // font of its own.
  setFont(font);
  for (QWidget* child : findChildren<QWidget*>()) child->setFont(font);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  setWindowIcon(QIcon(QStringLiteral(":/icons/talvik-time.svg")));

  // Labels without a fixed size take the size of their text.
  static const QStringList fixedSize = {"Label1", "LabelSntp", "LabeGpslEtat", "LabelLonGA",
                                        "LabelMiseHeureGPS"};
  for (QLabel* label : findChildren<QLabel*>()) {
    if (!fixedSize.contains(label->objectName())) label->adjustSize();
  }

  // The form's reader drops a text made only of blanks.
  ui_->LabelAuto->setText(QString(25, QLatin1Char(' ')));
  ui_->LabelAuto->adjustSize();

  auto* tabStyle = new TCompactTabStyle;
  tabStyle->setParent(ui_->PageControl1->tabBar());
  ui_->PageControl1->tabBar()->setStyle(tabStyle);

  const QIcon shield(QStringLiteral(":/icons/shield.svg"));
  ui_->BpMiseHeureSNTP->setIcon(shield);
  ui_->BpMiseHeureGPS->setIcon(shield);

  // The latching button's glyph: a lamp, dark while released, lit while
  // pressed; the disabled look is drawn from it.
  QIcon lamp(QStringLiteral(":/icons/gps-off.svg"));
  lamp.addFile(QStringLiteral(":/icons/gps-on.svg"), QSize(), QIcon::Normal, QIcon::On);
  ui_->BpGPS->setIcon(lamp);
  ui_->BpGPS->setIconSize(QSize(10, 10));
  ui_->BpGPS->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  ui_->ComboBoxSntp->addItems(SntpServers());
  ui_->ComboBoxSntp->setCurrentIndex(kDefaultSntpServer);

  static const QRegularExpression twoDigits(QStringLiteral("[0-9]{0,2}"));
  ui_->EditTimer->setValidator(new QRegularExpressionValidator(twoDigits, ui_->EditTimer));

  IdSNTP1.Port = kSntpPort;
  TimerAuto.SetEnabled(false);
  TimerAuto.SetInterval(kInitialTimerInterval);
}

void TFormMain::ConnectHandlers() {
  connect(ui_->BpMiseHeureSNTP, &QPushButton::clicked, this,
          [this] { Guarded([this] { BpMiseHeureSNTPClick(); }); });
  connect(ui_->BpGPS, &QToolButton::clicked, this, [this] { Guarded([this] { BpGPSClick(); }); });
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

  ui_->BpMiseHeureSNTP->setEnabled(AccesInternet());
}

// Binds the GPS link's events and fills the port list: done with the GPS
// page's handlers.
void TFormMain::SetUpGpsPage() {}

// Qt has no application-wide tool tip time: every control of the window
// gets it.
void TFormMain::SetHintDuration(int milliseconds) {
  setToolTipDuration(milliseconds);
  for (QWidget* child : findChildren<QWidget*>()) child->setToolTipDuration(milliseconds);
}

bool TFormMain::MiseHeure(TDateTime DateHeure, bool GpsTime) {
  return talvik::MiseHeure(clock_, zone_, DateHeure, GpsTime);
}

bool TFormMain::AccesInternet() { return connection_.Connected(); }

void TFormMain::BpMiseHeureSNTPClick() {
  if (ui_->ComboBoxSntp->currentText().isEmpty())
    ui_->ComboBoxSntp->setCurrentIndex(kDefaultSntpServer);
  IdSNTP1.Host = ui_->ComboBoxSntp->currentText().trimmed().toStdString();
  IdSNTP1.Port = kSntpPort;

  sntpClock_.Forget();
  if (!IdSNTP1.SyncTime()) {
    // A server that answered while the clock refused (the right to set it
    // is missing) is no failure to reach the server.
    ShowSntpStatus(
        QString::fromUtf8(sntpClock_.LastWriteRefused() ? kClockNotSet : kNoServerAnswer));
    return;
  }
  const TDateTime serverTime = IdSNTP1.DateTime();
  const bool set = serverTime != 0 && MiseHeure(serverTime, false);
  ShowSntpStatus(set ? QString::fromUtf8(kClockSet) +
                           LongTimeText(zone_.UtcToLocal(clock_.NowUtc()))
                     : QString::fromUtf8(kClockNotSet));
}

void TFormMain::ShowSntpStatus(const QString& text) {
  ui_->LabelSntp->setText(text);
  ui_->LabelAuto->setText(ui_->LabelSntp->text());
  ui_->LabelAuto->adjustSize();
}

// The GPS page and the automatic page bring their commands with the GPS
// link's handling; until then their controls do nothing.
void TFormMain::BpGPSClick() {}
void TFormMain::BpMiseHeureGPSClick() {}
void TFormMain::RadioButtonClick(QRadioButton*) {}
void TFormMain::TimerAutoTimer() {}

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
