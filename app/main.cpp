#include <QApplication>
#include <memory>

#include "app/Capabilities.h"
#include "app/Icons.h"
#include "app/Program.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "clock/LinuxSystemClock.h"
#include "clock/MonotonicClock.h"
#include "gps/GpsNmea.h"
#include "netstate/RoutingTableState.h"
#include "privilege/ClockRight.h"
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
  // Without Qt's French texts the standard buttons stay in English.
  InstallQtFrench(app);

  QtDialogs dialogs;
  LinuxSystemClock clock;
  LibcTimeZone zone;
  TRoutingTableState connection;
  TSteadyClock monotonic;
  return RunTalvikTime(app, {{clock, zone, std::make_unique<PosixUdpTransport>(), connection,
                              dialogs, monotonic, *GpsNmea},
                             TSerialDeviceTable{}});
}
