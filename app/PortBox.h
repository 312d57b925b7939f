#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "serial/SerialDeviceWatch.h"

namespace talvik {

class IAppDialogs;
class TGpsNmea;
class TPortComboBox;
class TPortWatch;

// The GPS page's port box as the machine's ports change: the list and its
// hint are read again each time the list is opened, and when a serial
// device appears or goes. The selected port stays selected while it exists;
// a port the user chose comes back selected when its device returns. While
// the link is open, or a port chosen from the box is being opened, nothing
// changes in the box: a change waits until then.
class TPortBox : public QObject {
 public:
  // `watch` may be null: the list then follows the machine only when it is
  // opened.
  TPortBox(TPortComboBox& box, TGpsNmea& link, IAppDialogs& dialogs,
           std::unique_ptr<ISerialDeviceWatch> watch);
  ~TPortBox() override;

  // The window's creation steps: the box cleared, filled with the link's
  // listing, its hint set, the first port selected. A listing error raises
  // and leaves the box empty.
  void Fill();

  // Keeps the box as it is while it lives: a port chosen from it is being
  // opened.
  class THold {
   public:
    explicit THold(TPortBox& box);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TPortBox& box_;
  };
  [[nodiscard]] THold Hold() { return THold(*this); }

  // The link has opened: the box shows the entry opened, not a name typed
  // into it, which opens nothing.
  void LinkOpened();

  // The link has closed: a change that waited comes into the box.
  void LinkClosed();
  // Runs after the box has followed each change of the machine's devices,
  // frozen or not.
  void SetOnDevicesChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TErrors { Show, Drop };

  // Lists the ports again and shows them, unless the box must stay as it is
  // (then the refresh waits). A listing error leaves the box as it was:
  // shown in the standard error box when the user asked for the list,
  // dropped otherwise.
  void Refresh(TErrors errors);
  void DevicesChanged();
  bool Frozen() const;
  bool PopupShown() const;
  void Show(const QStringList& ports, const QString& hint);

  TPortComboBox& box_;
  TGpsNmea& link_;
  IAppDialogs& dialogs_;
  std::unique_ptr<TPortWatch> watch_;
  int holds_ = 0;
  bool pending_ = false;
  bool refreshing_ = false;
  // The port the user chose last.
  QString chosen_;
  std::function<void()> onChanged_;
};

}  // namespace talvik
