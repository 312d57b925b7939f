// The window's two clock-setting commands, timed through the real window
// (offscreen Qt platform) over a fake clock:
//
//   talvik_bench_window gps SETTINGS
//     A receiver on a pseudo-terminal (listed as COM33), opened with the GPS
//     button. Each setting: an RMC with status "A", the setting requested
//     with BpMiseHeureGPS, then a GGA of the same second. The GGA is written
//     but for its LF, and the LF 20 ms later, when the reader waits in its
//     read as it does between two bytes at 4800 baud; the figure is the time
//     from just before that last write to the clock write. A second series
//     writes the whole GGA at once (the reader then reads its ~70 bytes one
//     by one first).
//
//   talvik_bench_window sntp HOST RUNS
//     The Internet command (BpMiseHeureSNTPClick: SyncTime, DateTime, the
//     setting) against HOST on a clock 3.7 s ahead of real time, timed, and
//     the clock's error against real time afterwards; then the offset the
//     client estimates with one exchange, for a clock on real time and for
//     one 3.7 s ahead.
//
//   talvik_bench_window stall RUNS
//     The longest stall of the user-interface thread while the Internet
//     command runs, from the button's click to the command's end (its status
//     shown, or its error box): with a time server that never answers, and
//     with a host name whose name server never answers. A 1 ms timer on the
//     user-interface thread notes its ticks; a stall is the time between two
//     of them. Runs only in a network namespace whose one interface is the
//     loopback and whose resolver asks 127.0.0.1 (bench/stall.sh makes it):
//     there the time server (127.0.0.1:123) and the name server
//     (127.0.0.1:53) are ports bound and never read. First, the same timer
//     for 3 s with no command: the stalls the machine's other work makes.
//
//   talvik_bench_window pages
//     The first look at the GPS and automatic pages, in the program's style:
//     the window shown on its first page, then each other page turned to
//     and painted, timed the first time (its captions are sized then) and
//     the second. One window per process: a second window would find the
//     fonts the first one loaded.
//
// Prints "label key=value ..." lines for bench/report.py.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/FormMain.h"
#include "app/QtUiBridge.h"
#include "app/Style.h"
#include "gps/GpsNmea.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimeZone.h"
#include "tests/support/GpsFixtures.h"
#include "tests/support/qt/AppFakes.h"
#include "tests/support/qt/QtEnvironment.h"
#include "udp/PosixUdpTransport.h"

namespace talvik::bench {
namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A clock that runs with the real one, shifted by an offset that each write
// moves, and notes when the last write came.
class TimedClock : public ISystemClock {
 public:
  explicit TimedClock(double offsetSeconds) { SetOffset(offsetSeconds); }

  TDateTime NowUtc() const override {
    std::lock_guard lock(mutex_);
    return test::RealNowUtc() + offsetDays_;
  }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds) override {
    const Steady::time_point now = Steady::now();
    TDateTime t = 0;
    if (!TryEncodeDateTime(utc, t)) return false;
    {
      std::lock_guard lock(mutex_);
      offsetDays_ = t - test::RealNowUtc();
      lastWrite_ = now;
      ++writes_;
    }
    if (OnWrite) OnWrite();
    return true;
  }

  void SetOffset(double seconds) {
    std::lock_guard lock(mutex_);
    offsetDays_ = seconds / kSecondsPerDay;
  }
  double OffsetSeconds() const {
    std::lock_guard lock(mutex_);
    return offsetDays_ * kSecondsPerDay;
  }
  Steady::time_point LastWrite() const {
    std::lock_guard lock(mutex_);
    return lastWrite_;
  }
  int Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

  std::function<void()> OnWrite;

 private:
  mutable std::mutex mutex_;
  double offsetDays_ = 0;
  Steady::time_point lastWrite_;
  int writes_ = 0;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Framed(const std::string& body) {
  unsigned x = 0;
  for (std::size_t i = 1; i < body.size(); ++i) x ^= static_cast<unsigned char>(body[i]);
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "*%02X\r\n", x);
  return body + checksum;
}

// hhmmss of second `s` of the day.
std::string TimeField(int s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", s / 3600 % 24, s / 60 % 60, s % 60);
  return text;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Steady::now() + timeout;
  for (;;) {
    QCoreApplication::processEvents();
    if (done()) return true;
    if (Steady::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// The window over fakes, with the program's link on a pty receiver.
struct Bench {
  explicit Bench(double clockOffset) : Clock(clockOffset) {
    TGpsPlatform platform{Rx.Sysfs.Table()};
    platform.Dialogs = &Dialogs;
    platform.Pump = &Pump;
    platform.Dispatcher = &Dispatcher;
    GpsNmea->SetPlatform(std::move(platform));
    Window = std::make_unique<TFormMain>(TFormPlatform{Clock, Zone,
                                                       std::make_unique<PosixUdpTransport>(),
                                                       Connection, Dialogs, Monotonic, *GpsNmea});
  }
  ~Bench() {
    GpsNmea->Close();
    Window.reset();
    QCoreApplication::processEvents();
    TGpsPlatform none;
    GpsNmea->SetPlatform(std::move(none));
  }
  template <typename T>
  T* Control(const char* name) const {
    return Window->findChild<T*>(QString::fromLatin1(name));
  }
  QString Text(const char* name) const { return Control<QLabel>(name)->text(); }

  test::GpsReceiverFixture Rx;
  QtUiDispatcher Dispatcher;
  QtEventPump Pump;
  TimedClock Clock;
  test::FakeTimeZone Zone{test::CentralEurope(TZoneState::Standard)};
  test::FakeConnectionState Connection;
  test::FakeDialogs Dialogs;
  TSteadyClock Monotonic;
  std::unique_ptr<TFormMain> Window;
};

// One series of GPS settings; the latencies in ms, empty on a failure.
std::vector<double> GpsSeries(Bench& b, int settings, bool lastByteAlone, int& second) {
  int marker = 0;
  std::vector<double> ms;
  for (int i = 0; i < settings; ++i, ++second) {
    const std::string time = TimeField(second);
    marker = marker % 50 + 1;
    const std::string rmc =
        Framed("$GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,151226,003.1,W");
    const std::string gsv = Framed("$GPGSV,1,1," + std::to_string(marker));
    if (!b.Rx.Pty.Write(rmc + gsv) ||
        !WaitUntil([&] { return b.Text("LabelGpsSatVisibles") == QString::number(marker); }, 5s)) {
      std::fprintf(stderr, "setting %d: the RMC was not handled\n", i);
      return {};
    }
    b.Control<QPushButton>("BpMiseHeureGPS")->click();
    if (!b.Window->GpsSetPending) {
      std::fprintf(stderr, "setting %d: no setting pending\n", i);
      return {};
    }
    const std::string gga =
        Framed("$GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    std::string last = gga;
    if (lastByteAlone) {
      last = gga.substr(gga.size() - 1);
      if (!b.Rx.Pty.Write(gga.substr(0, gga.size() - 1))) return {};
      std::this_thread::sleep_for(20ms);
    }
    const int writes = b.Clock.Writes();
    QEventLoop loop;
    b.Clock.OnWrite = [&loop] { loop.quit(); };
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    const Steady::time_point written = Steady::now();
    if (!b.Rx.Pty.Write(last)) return {};
    if (b.Clock.Writes() == writes) loop.exec();
    b.Clock.OnWrite = nullptr;
    if (b.Clock.Writes() != writes + 1) {
      std::fprintf(stderr, "setting %d: no clock write\n", i);
      return {};
    }
    ms.push_back(Ms(b.Clock.LastWrite() - written));
  }
  return ms;
}

void PrintSeries(const char* label, const std::vector<double>& ms) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  std::printf("%s nice=%d settings=%zu p50_ms=%.3f p90_ms=%.3f p99_ms=%.3f max_ms=%.3f\n", label,
              nice, ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99),
              ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

int Gps(int settings) {
  Bench b(3.7);
  if (b.Control<QComboBox>("ComboBoxGPS")->currentText() != "COM33") {
    std::fprintf(stderr, "the receiver is not listed as COM33\n");
    return 1;
  }
  b.Control<QToolButton>("BpGPS")->click();
  if (!GpsNmea->Actif()) {
    std::fprintf(stderr, "the link did not open\n");
    return 1;
  }
  int second = 10 * 3600;
  const std::vector<double> lastByte = GpsSeries(b, settings, true, second);
  const std::vector<double> wholeLine = GpsSeries(b, settings, false, second);
  if (lastByte.empty() || wholeLine.empty()) return 1;
  PrintSeries("gps_last_byte", lastByte);
  PrintSeries("gps_whole_line", wholeLine);
  return 0;
}

int Sntp(const std::string& host, int runs) {
  constexpr double kOffset = 3.7;
  Bench b(kOffset);
  auto* servers = b.Control<QComboBox>("ComboBoxSntp");
  servers->addItem(QString::fromStdString(host));
  servers->setCurrentIndex(servers->count() - 1);

  std::vector<double> command, errors, syncTime, dateTime, realOffset, offOffset, delay;
  for (int r = 0; r < runs; ++r) {
    b.Clock.SetOffset(kOffset);
    const int writes = b.Clock.Writes();
    b.Control<QLabel>("LabelSntp")->clear();
    const Steady::time_point start = Steady::now();
    b.Window->BpMiseHeureSNTPClick();
    // The command ends when its status is shown, on this thread.
    WaitUntil([&] { return !b.Text("LabelSntp").isEmpty(); }, 30s);
    command.push_back(Ms(Steady::now() - start));
    // SyncTime's setting, then the command's own.
    if (b.Clock.Writes() != writes + 2 ||
        !b.Text("LabelSntp").startsWith(QStringLiteral("Mise a l'heure a "))) {
      std::fprintf(stderr, "run %d: no setting (%s)\n", r, qPrintable(b.Text("LabelSntp")));
      return 1;
    }
    errors.push_back(b.Clock.OffsetSeconds() * 1000);

    // The two exchanges timed alone, from the same start.
    b.Clock.SetOffset(kOffset);
    Steady::time_point t = Steady::now();
    const bool synced = b.Window->IdSNTP1.SyncTime();
    syncTime.push_back(Ms(Steady::now() - t));
    t = Steady::now();
    const bool answered = b.Window->IdSNTP1.DateTime() != 0;
    dateTime.push_back(Ms(Steady::now() - t));

    // The offset estimated by one exchange: server minus local clock.
    b.Clock.SetOffset(0);
    const bool real = b.Window->IdSNTP1.DateTime() != 0;
    realOffset.push_back(b.Window->IdSNTP1.AdjustmentTime() * kSecondsPerDay * 1000);
    delay.push_back(b.Window->IdSNTP1.RoundTripDelay() * kSecondsPerDay * 1000);
    b.Clock.SetOffset(kOffset);
    const bool off = b.Window->IdSNTP1.DateTime() != 0;
    // Against the known offset: the estimate's own error.
    offOffset.push_back((b.Window->IdSNTP1.AdjustmentTime() * kSecondsPerDay + kOffset) * 1000);
    if (!synced || !answered || !real || !off) {
      std::fprintf(stderr, "run %d: an exchange failed\n", r);
      return 1;
    }
    std::this_thread::sleep_for(50ms);
  }
  const auto line = [](const char* label, const char* unit, const std::vector<double>& v) {
    std::printf("%s runs=%zu p50_%s=%.3f min_%s=%.3f max_%s=%.3f\n", label, v.size(), unit,
                Percentile(v, 0.5), unit, *std::min_element(v.begin(), v.end()), unit,
                *std::max_element(v.begin(), v.end()));
  };
  line("sntp_command", "ms", command);
  line("sntp_synctime", "ms", syncTime);
  line("sntp_datetime", "ms", dateTime);
  line("sntp_round_trip_delay", "ms", delay);
  line("sntp_clock_error", "ms", errors);
  line("sntp_offset_real_clock", "ms", realOffset);
  line("sntp_offset_error_clock_3_7s", "ms", offOffset);
  return 0;
}

// Every interface of this network namespace is the loopback: nothing sent
// from here, a name lookup included, can leave the machine.
bool OnlyLoopback() {
  struct if_nameindex* interfaces = ::if_nameindex();
  if (interfaces == nullptr) return false;
  bool loopbackOnly = interfaces[0].if_index != 0;
  for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0) loopbackOnly = false;
  }
  ::if_freenameindex(interfaces);
  return loopbackOnly;
}

// A UDP port of 127.0.0.1 bound and never read: a server that never
// answers, and whose port the kernel does not refuse. -1 on failure.
int SilentServer(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return fd;
  std::fprintf(stderr, "cannot bind 127.0.0.1:%u: %s\n", port, std::strerror(errno));
  if (fd >= 0) ::close(fd);
  return -1;
}

struct Stall {
  double LongestMs = 0;  // the longest time between two ticks of the 1 ms timer
  double CommandMs = 0;  // from the click to the command's end
  bool Ended = false;
};

// One Internet command against `host`, clicked from the event loop while a
// 1 ms timer ticks on the same thread; it has ended when its status is shown
// or its error box is.
Stall StallOfOneCommand(Bench& b, const QString& host) {
  auto* servers = b.Control<QComboBox>("ComboBoxSntp");
  servers->addItem(host);
  servers->setCurrentIndex(servers->count() - 1);
  auto* status = b.Control<QLabel>("LabelSntp");
  status->clear();
  const std::size_t boxes = b.Dialogs.Boxes.size();

  Stall stall;
  Steady::time_point clicked{};
  Steady::time_point lastTick = Steady::now();
  QEventLoop loop;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Steady::time_point now = Steady::now();
    if (clicked != Steady::time_point{})
      stall.LongestMs = std::max(stall.LongestMs, Ms(now - lastTick));
    lastTick = now;
    if (clicked != Steady::time_point{} &&
        (!status->text().isEmpty() || b.Dialogs.Boxes.size() > boxes)) {
      stall.CommandMs = Ms(now - clicked);
      stall.Ended = true;
      loop.quit();
    }
  });
  ticker.start(1);
  QTimer::singleShot(20, [&] {
    clicked = Steady::now();
    // From the stall's start: the tick before the click.
    stall.LongestMs = Ms(clicked - lastTick);
    b.Control<QPushButton>("BpMiseHeureSNTP")->click();
  });
  QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
  loop.exec();
  return stall;
}

// The longest time between two ticks of the 1 ms timer over `span` with no
// command at all: what the machine's other work alone makes of it.
double IdleStallMs(std::chrono::milliseconds span) {
  double longest = 0;
  Steady::time_point lastTick = Steady::now();
  QEventLoop loop;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Steady::time_point now = Steady::now();
    longest = std::max(longest, Ms(now - lastTick));
    lastTick = now;
  });
  ticker.start(1);
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
  return longest;
}

int Stalls(int runs) {
  if (!OnlyLoopback()) {
    std::fprintf(stderr, "not in a network namespace of the loopback alone (bench/stall.sh)\n");
    return 2;
  }
  const int timeServer = SilentServer(123);
  const int nameServer = SilentServer(53);
  if (timeServer < 0 || nameServer < 0) return 1;
  Bench b(0);
  b.Window->show();
  QCoreApplication::processEvents();
  std::vector<double> idle;
  for (int r = 0; r < runs; ++r) idle.push_back(IdleStallMs(3s));
  std::printf("stall_idle runs=%zu p50_ms=%.1f max_ms=%.1f\n", idle.size(), Percentile(idle, 0.5),
              *std::max_element(idle.begin(), idle.end()));
  const std::pair<const char*, QString> cases[] = {
      {"stall_silent_server", QStringLiteral("127.0.0.1")},
      {"stall_unresolvable", QStringLiteral("talvik-stall.test")},
  };
  int status = 0;
  for (const auto& [label, host] : cases) {
    std::vector<double> longest, command;
    for (int r = 0; r < runs; ++r) {
      const Stall s = StallOfOneCommand(b, host);
      if (!s.Ended) {
        std::fprintf(stderr, "%s run %d: the command did not end\n", label, r);
        status = 1;
        break;
      }
      longest.push_back(s.LongestMs);
      command.push_back(s.CommandMs);
    }
    if (longest.empty()) continue;
    std::printf("%s runs=%zu p50_ms=%.1f max_ms=%.1f command_p50_ms=%.1f\n", label, longest.size(),
                Percentile(longest, 0.5), *std::max_element(longest.begin(), longest.end()),
                Percentile(command, 0.5));
    std::fflush(stdout);
  }
  ::close(timeServer);
  ::close(nameServer);
  return status;
}

// The time to turn to page `index` and paint it.
double TurnTo(QTabWidget* pages, int index) {
  const Steady::time_point start = Steady::now();
  pages->setCurrentIndex(index);
  pages->repaint();
  return Ms(Steady::now() - start);
}

int Pages() {
  test::FakeDialogs styleDialogs;
  if (!ApplyStyle(*qApp, QString::fromLatin1(kStyleName), styleDialogs)) return 1;
  Bench b(0);
  b.Window->show();
  QCoreApplication::processEvents();
  auto* pages = b.Control<QTabWidget>("PageControl1");
  pages->repaint();
  std::printf("pages");
  for (const auto& [index, name] : {std::pair{1, "gps"}, std::pair{2, "auto"}}) {
    const double first = TurnTo(pages, index);
    TurnTo(pages, 0);
    const double again = TurnTo(pages, index);
    TurnTo(pages, 0);
    std::printf(" %s_first_ms=%.3f %s_again_ms=%.3f", name, first, name, again);
  }
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace talvik::bench

int main(int argc, char* argv[]) {
  talvik::test::PrepareQtEnvironment();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "gps" && argc == 3) || (mode == "sntp" && argc == 4) ||
        (mode == "stall" && argc == 3) || (mode == "pages" && argc == 2))) {
    std::fprintf(stderr, "usage: %s gps SETTINGS | sntp HOST RUNS | stall RUNS | pages\n", argv[0]);
    return 2;
  }
  talvik::CreateGpsNmea();
  int status = 0;
  {
    QApplication app(argc, argv);
    if (mode == "gps") status = talvik::bench::Gps(std::stoi(argv[2]));
    if (mode == "sntp") status = talvik::bench::Sntp(argv[2], std::stoi(argv[3]));
    if (mode == "stall") status = talvik::bench::Stalls(std::stoi(argv[2]));
    if (mode == "pages") status = talvik::bench::Pages();
  }
  talvik::ReleaseGpsNmea();
  return status;
}
