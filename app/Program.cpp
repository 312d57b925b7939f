#include "app/Program.h"

#include <QApplication>
#include <QTimer>
#include <optional>

#include "app/AppDialogs.h"
#include "app/FormMain.h"
#include "app/QtUiBridge.h"
#include "app/Style.h"
#include "netstate/RouteWatch.h"
#include "serial/SerialDeviceWatch.h"

namespace talvik {

int RunTalvikTime(QApplication& app, TProgramPlatform platform) {
  QtEventPump pump;
  QtUiDispatcher dispatcher;
  IAppDialogs& dialogs = platform.Window.Dialogs;
  TGpsPlatform gpsPlatform{std::move(platform.Devices)};
  gpsPlatform.Dialogs = &dialogs;
  gpsPlatform.Pump = &pump;
  gpsPlatform.Dispatcher = &dispatcher;
  GpsNmea->SetPlatform(std::move(gpsPlatform));
  // The port list follows the devices of the table the link opens.
  if (platform.Window.PortWatch == nullptr)
    platform.Window.PortWatch = WatchSerialDevices(GpsNmea->Platform().Devices);
  // The Internet button follows the kernel's routes.
  if (platform.Window.RouteWatch == nullptr) platform.Window.RouteWatch = WatchRoutes();

  // The style is looked for here, its error shown before the window is
  // made; it comes into force once the window's controls exist.
  const std::optional<TStyle> style = FindStyle(QString::fromLatin1(kStyleName), dialogs);
  if (style) platform.Window.ControlsBuilt = [&app, &style] { PutStyleInForce(app, *style); };

  auto window = std::make_unique<TFormMain>(std::move(platform.Window));
  FormMain = window.get();

  window->show();
  // The notice comes over the window it speaks for, once the event loop
  // runs: the window does not wait for its facts (the system bus's answer
  // may take a moment), and the user sees which program is speaking.
  if (platform.Notice || platform.Keeper) {
    auto show = [&dialogs, &notice = platform.Notice, &keeper = platform.Keeper,
                 shown = window.get()] {
      // A window already closed hears nothing more.
      if (!shown->isVisible()) return;
      // Before the box, whose loop may see a setting.
      if (keeper) shown->SetTimeKeeper(keeper());
      if (!notice) return;
      if (const std::string text = notice(); !text.empty()) dialogs.Warning(text);
    };
    if (platform.WhenNoticeReady)
      platform.WhenNoticeReady(window.get(), std::move(show));
    else
      QTimer::singleShot(0, window.get(), std::move(show));
  }
  const int status = app.exec();

  // The link goes first: its last events may still reach the window.
  ReleaseGpsNmea();
  FormMain = nullptr;
  window.reset();
  return status;
}

}  // namespace talvik
