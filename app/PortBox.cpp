#include "app/PortBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "app/AppDialogs.h"
#include "app/HandlerGuard.h"
#include "app/PortComboBox.h"
#include "app/PortWatch.h"
#include "gps/GpsNmea.h"

namespace talvik {

namespace {

struct TListing {
  QStringList Ports;
  QString Hint;
};

TListing ListPorts(TGpsNmea& link) {
  std::string info;
  const std::unique_ptr<std::vector<std::string>> ports = link.ListerComPort(false, info);
  TListing listing;
  for (const std::string& port : *ports) listing.Ports << QString::fromStdString(port);
  // The names are separated by CR; a tool tip breaks lines at LF.
  listing.Hint = QString::fromStdString(info).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return listing;
}

QStringList Entries(const QComboBox& box) {
  QStringList entries;
  for (int i = 0; i < box.count(); ++i) entries << box.itemText(i);
  return entries;
}

}  // namespace

TPortBox::TPortBox(TPortComboBox& box, TGpsNmea& link, IAppDialogs& dialogs,
                   std::unique_ptr<ISerialDeviceWatch> watch)
    : box_(box), link_(link), dialogs_(dialogs) {
  if (watch != nullptr)
    watch_ = std::make_unique<TPortWatch>(std::move(watch), [this] { DevicesChanged(); });
  connect(&box_, &TPortComboBox::popupAboutToShow, this, [this] { Refresh(TErrors::Show); });
  connect(&box_, &QComboBox::activated, this,
          [this](int index) { chosen_ = box_.itemText(index); });
  // The list's own window: a change that came while it was shown waits
  // until it hides.
  box_.view()->window()->installEventFilter(this);
}

TPortBox::~TPortBox() = default;

void TPortBox::Fill() {
  box_.clear();
  const TListing listing = ListPorts(link_);
  box_.addItems(listing.Ports);
  box_.setToolTip(listing.Hint);
  box_.setCurrentIndex(listing.Ports.isEmpty() ? -1 : 0);
}

TPortBox::THold::THold(TPortBox& box) : box_(box) { ++box_.holds_; }

TPortBox::THold::~THold() {
  if (--box_.holds_ == 0 && box_.pending_) box_.Refresh(TErrors::Drop);
}

void TPortBox::LinkOpened() {
  const int opened = box_.currentIndex();
  box_.setEditText(opened >= 0 ? box_.itemText(opened) : QString());
}

void TPortBox::LinkClosed() {
  if (pending_) Refresh(TErrors::Drop);
}

bool TPortBox::Frozen() const { return holds_ > 0 || link_.Actif(); }

bool TPortBox::PopupShown() const { return box_.view()->isVisible(); }

void TPortBox::DevicesChanged() {
  if (PopupShown()) {
    pending_ = true;
  } else {
    Refresh(TErrors::Drop);
  }
  if (onChanged_) onChanged_();
}

bool TPortBox::eventFilter(QObject* watched, QEvent* event) {
  // After the list's window has hidden and the box has taken the entry
  // chosen in it, not while it does.
  if (event->type() == QEvent::Hide && pending_) {
    QTimer::singleShot(0, this, [this] {
      if (pending_ && !PopupShown()) Refresh(TErrors::Drop);
    });
  }
  return QObject::eventFilter(watched, event);
}

void TPortBox::Refresh(TErrors errors) {
  // A refresh asked for while another shows its error waits as well.
  if (Frozen() || refreshing_) {
    pending_ = true;
    return;
  }
  pending_ = false;
  refreshing_ = true;
  const auto refresh = [this] {
    const TListing listing = ListPorts(link_);
    Show(listing.Ports, listing.Hint);
  };
  if (errors == TErrors::Show) {
    // The error box's event loop may see the window go.
    const QPointer<TPortBox> self(this);
    RunHandler(dialogs_, refresh);
    if (!self) return;
  } else {
    try {
      refresh();
    } catch (...) {
      // The list stays as it was; opening it shows the error.
    }
  }
  refreshing_ = false;
}

void TPortBox::Show(const QStringList& ports, const QString& hint) {
  if (box_.toolTip() != hint) box_.setToolTip(hint);
  if (Entries(box_) == ports) return;
  const int current = box_.currentIndex();
  const QString selected = current >= 0 ? box_.itemText(current) : QString();
  box_.clear();
  box_.addItems(ports);
  int index = chosen_.isEmpty() ? -1 : static_cast<int>(ports.indexOf(chosen_));
  if (index < 0) index = static_cast<int>(ports.indexOf(selected));
  if (index < 0 && !ports.isEmpty()) index = 0;
  box_.setCurrentIndex(index);
}

}  // namespace talvik
