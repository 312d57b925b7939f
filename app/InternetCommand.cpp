#include "app/InternetCommand.h"

#include <QAbstractButton>
#include <QEvent>
#include <system_error>
#include <utility>

#include "app/ButtonHints.h"
#include "app/HandlerGuard.h"
#include "common/Errors.h"

namespace talvik {

namespace {

// Calls `closed` when the window it watches gets its close event.
class TCloseWatch : public QObject {
 public:
  TCloseWatch(QWidget& window, std::function<void()> closed) : closed_(std::move(closed)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) closed_();
    return false;
  }

 private:
  std::function<void()> closed_;
};

}  // namespace

TInternetCommand::TInternetCommand(QWidget& window, QAbstractButton& button, IAppDialogs& dialogs,
                                   std::function<void()> cancel)
    : window_(window),
      button_(button),
      dialogs_(dialogs),
      offered_(button.isEnabled()),
      closeWatch_(std::make_unique<TCloseWatch>(window, [this] { windowClosed_ = true; })),
      task_(dispatcher_, std::move(cancel)) {
  ShowButtonHint(&button_, SntpButtonDescription(), {});
}

TInternetCommand::~TInternetCommand() = default;

void TInternetCommand::Offer(bool offered, const QString& whyNot) {
  offered_ = offered;
  whyNot_ = offered ? QString() : whyNot;
  if (busy_) return;
  ShowButtonHint(&button_, SntpButtonDescription(), whyNot_);
  button_.setEnabled(offered);
}

bool TInternetCommand::Start(std::function<void()> exchange, std::function<void()> show) {
  if (windowClosed_) return false;
  bool started = false;
  try {
    started =
        task_.Start(std::move(exchange),
                    [this, show = std::move(show)](std::exception_ptr error) { End(error, show); });
  } catch (const std::system_error&) {
    throw EPlatformError("Impossible de lancer l'échange avec le serveur.");
  }
  if (started) ShowBusy(true);
  return started;
}

// The window's look comes back before the result or the error is shown: an
// error box is no exchange in progress. The command ends when it closes.
void TInternetCommand::End(const std::exception_ptr& error, const std::function<void()>& show) {
  ShowBusy(false);
  if (windowClosed_) return;
  RunHandler(dialogs_, [&] {
    if (error) std::rethrow_exception(error);
    show();
  });
}

// The busy cursor, not the wait cursor: the window still answers. Disabled
// with the keyboard focus on it, the button would pass the focus on to the
// next control, and take it back at the end: two jumps a screen reader
// announces. With the focus, it keeps it and stays enabled, inert: no
// second command starts while one runs. Either way it says that the
// exchange runs.
void TInternetCommand::ShowBusy(bool busy) {
  busy_ = busy;
  if (busy) {
    window_.setCursor(Qt::BusyCursor);
    if (!button_.hasFocus()) button_.setEnabled(false);
    ShowButtonHint(&button_, SntpButtonDescription(), ExchangeRunningText());
    return;
  }
  window_.unsetCursor();
  button_.setEnabled(offered_);
  ShowButtonHint(&button_, SntpButtonDescription(), whyNot_);
}

}  // namespace talvik
