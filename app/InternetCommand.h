#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "app/QtUiBridge.h"
#include "uibridge/BackgroundTask.h"

class QAbstractButton;

namespace talvik {

class IAppDialogs;

// The Internet setting command while it runs. Its exchanges and settings run
// on a thread of their own, so that the window keeps painting and answering
// meanwhile; the window shows that it is busy (the busy cursor over it, the
// command's button disabled), and no second command starts until the first
// has ended, its result or its error shown: an error box stays the only one
// whatever ticks of the automatic mode come while it is open. Once the
// window is closed nothing of a command is shown, and none starts.
class TInternetCommand {
 public:
  // `cancel` makes an exchange in progress end at once; it is called from
  // this thread while the exchange runs on its own.
  TInternetCommand(QWidget& window, QAbstractButton& button, IAppDialogs& dialogs,
                   std::function<void()> cancel);
  // An exchange in progress is cancelled and its thread waited for; nothing
  // of it is shown.
  ~TInternetCommand();
  TInternetCommand(const TInternetCommand&) = delete;
  TInternetCommand& operator=(const TInternetCommand&) = delete;

  // From Start until the result or the error has been shown (its box
  // closed). Meanwhile the button starts nothing: disabled, or, when it
  // holds the keyboard focus, left enabled so that the focus stays put.
  bool Running() const { return task_.Running(); }

  // Whether the command's button is offered, as the connection state and
  // the GPS link decide, and why not (`whyNot`, told by the button); the
  // button shows it whenever no exchange runs.
  void Offer(bool offered, const QString& whyNot = {});

  // Runs `exchange` on the command's thread; once it has ended, runs `show`
  // on this one, or shows the error `exchange` raised in the standard error
  // box. False, with nothing started, while a command runs or once the
  // window is closed.
  bool Start(std::function<void()> exchange, std::function<void()> show);

 private:
  void ShowBusy(bool busy);
  void End(const std::exception_ptr& error, const std::function<void()>& show);

  QWidget& window_;
  QAbstractButton& button_;
  IAppDialogs& dialogs_;
  bool offered_;
  // Why the button is not offered, told by it.
  QString whyNot_;
  bool busy_ = false;
  // Notes the window's closing; the end of an exchange that comes after it
  // (while the program releases the GPS link, say) shows nothing.
  std::unique_ptr<QObject> closeWatch_;
  bool windowClosed_ = false;
  QtUiDispatcher dispatcher_;
  TBackgroundTask task_;
};

}  // namespace talvik
