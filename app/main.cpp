#include <QApplication>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Icons.h"
#include "app/Program.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/StartupNotice.h"
#include "app/TimedateQuery.h"
#include "clock/HelperClock.h"
#include "clock/MonotonicClock.h"
#include "gps/GpsNmea.h"
#include "netstate/RoutingTableState.h"
#include "privilege/ClockRight.h"
#include "timezone/LibcTimeZone.h"
#include "udp/PosixUdpTransport.h"

int main(int argc, char* argv[]) {
  using namespace talvik;

  // The window holds no right: whatever the process was started with (root's
  // full set, say) is dropped before anything else runs. The clock helper
  // alone sets the clock.
  DropCapabilities();
  // The clock helper's exit status is the one proof of a setting: a SIGCHLD
  // ignored by whatever started the program would lose it.
  RestoreDefaultChildSignal();

  CreateGpsNmea();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvik Time"));
  // The desktop matches the window to its menu entry by this name: the
  // Wayland app id; X11's class is the application's name, the entry's
  // StartupWMClass.
  QGuiApplication::setDesktopFileName(QStringLiteral(TALVIK_APP_ID));
  QApplication::setWindowIcon(AppIcon());
  // Without Qt's French texts the standard buttons stay in English.
  InstallQtFrench(app);
  // Asked now, on a thread of its own: the bus may start the service on the
  // question. The notice waits for the answer through the event loop; the
  // window never waits for it.
  TTimedateQuery timedate;

  QtDialogs dialogs;
  // The installed helper, whose path is fixed at build time; the program
  // the build made runs the helper built beside it.
  const std::string helper =
      ChooseClockHelper(QCoreApplication::applicationFilePath().toStdString(), TALVIK_BUILT_PROGRAM,
                        TALVIK_BUILT_CLOCK_HELPER, TALVIK_CLOCK_HELPER);
  HelperClock clock(helper);
  LibcTimeZone zone;
  TRoutingTableState connection;
  TSteadyClock monotonic;
  // Read once, when the bus has answered: the notice at start, and the
  // keeper the window tells of with its first setting.
  std::optional<TStartupFacts> facts;
  const auto machineFacts = [&]() -> const TStartupFacts& {
    if (!facts)
      facts = MachineStartupFacts(helper, helper == TALVIK_CLOCK_HELPER, timedate.State());
    return *facts;
  };
  return RunTalvikTime(app, {{clock, zone, std::make_unique<PosixUdpTransport>(), connection,
                              dialogs, monotonic, *GpsNmea},
                             TSerialDeviceTable{},
                             [&] { return StartupNotice(machineFacts()); },
                             [&timedate](QObject* context, std::function<void()> show) {
                               timedate.WhenFinished(
                                   context, [show = std::move(show)](const auto&) { show(); });
                             },
                             [&] { return machineFacts().Keeper; }});
}
