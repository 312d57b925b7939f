#include <QApplication>
#include <memory>

#include "app/Capabilities.h"
#include "app/FormMain.h"
#include "app/Icons.h"
#include "app/QtDialogs.h"
#include "app/QtUiBridge.h"
#include "app/Style.h"
#include "clock/LinuxSystemClock.h"
#include "gps/GpsNmea.h"
#include "netstate/RoutingTableState.h"
#include "timezone/LibcTimeZone.h"
#include "udp/PosixUdpTransport.h"

int main(int argc, char* argv[]) {
  using namespace talvik;

  // Setting the clock is the only right this program needs: whatever the
  // process was started with beyond CAP_SYS_TIME (root's full set, say) is
  // dropped before anything else runs.
  KeepOnlyClockRight();

  CreateGpsNmea();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvik Time"));
  QApplication::setWindowIcon(AppIcon());

  QtDialogs dialogs;
  QtEventPump pump;
  QtUiDispatcher dispatcher;
  TGpsPlatform gpsPlatform;
  gpsPlatform.Dialogs = &dialogs;
  gpsPlatform.Pump = &pump;
  gpsPlatform.Dispatcher = &dispatcher;
  GpsNmea->SetPlatform(std::move(gpsPlatform));

  ApplyStyle(app, QString::fromLatin1(kStyleName), dialogs);

  LinuxSystemClock clock;
  LibcTimeZone zone;
  TRoutingTableState connection;
  auto window = std::make_unique<TFormMain>(
      TFormPlatform{clock, zone, std::make_unique<PosixUdpTransport>(), connection, dialogs});
  FormMain = window.get();

  if (!CanSetClock())
    dialogs.Warning(MissingClockRightText(QApplication::applicationFilePath().toStdString()));

  window->show();
  const int status = app.exec();

  // The link goes first: its last events may still reach the window.
  ReleaseGpsNmea();
  FormMain = nullptr;
  window.reset();
  return status;
}
