// The GPS page live: replays a recorded receiver (an NMEA capture, "#"
// lines left out) at the pace of 4800 baud through a pseudo-terminal listed
// as COM33, into the real window over a fake clock, opens the link with the
// "  GPS" button, asks for a clock setting once the fix is seen, and saves a
// picture of the GPS page once it has been set and the page shows live
// values. Meant for a real display (Xvfb); scripts/gps-live-screenshot.sh
// runs it.
//
//   talvik_gps_live_demo CAPTURE PICTURE
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Style.h"
#include "gps/GpsNmea.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace {

using namespace std::chrono_literals;

// 10 bits a byte (start, 8 data, stop) at 4800 baud.
constexpr double kSecondsPerByte = 10.0 / 4800.0;

std::vector<std::string> CaptureLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line + "\r\n");
  }
  return lines;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace talvik;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CAPTURE PICTURE\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> lines = CaptureLines(argv[1]);
  if (lines.empty()) {
    std::fprintf(stderr, "no sentence in %s\n", argv[1]);
    return 1;
  }

  CreateGpsNmea();
  int status = 1;
  {
    QApplication app(argc, argv);
    test::FakeDialogs styleDialogs;
    ApplyStyle(app, QString::fromLatin1(kStyleName), styleDialogs);

    test::GpsPageFixture f;
    // Central European time all year round: the time shown after the
    // setting is the local time of the receiver's UTC time.
    f.W.Zone.OffsetMinutesAt = nullptr;
    TFormMain& w = f.Create();
    FormMain = &w;
    w.show();
    f.Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    f.Control<QToolButton>("BpGPS")->click();
    if (!GpsNmea->Actif()) {
      std::fprintf(stderr, "the link did not open\n");
      return 1;
    }

    // The receiver: one line after the other, at the line's pace.
    std::atomic<bool> stop = false;
    std::atomic<bool> ended = false;
    std::thread receiver([&] {
      for (const std::string& line : lines) {
        if (stop) break;
        f.Rx.Pty.Write(line);
        std::this_thread::sleep_for(std::chrono::duration<double>(line.size() * kSecondsPerByte));
      }
      ended = true;
    });

    auto* setButton = f.Control<QPushButton>("BpMiseHeureGPS");
    const bool fix = f.WaitUntil([&] { return setButton->isEnabled() || ended; }, 120s) &&
                     setButton->isEnabled();
    if (fix) {
      setButton->click();
      const bool set = f.WaitUntil(
          [&] { return f.Text("LabelMiseHeureGPS").startsWith("Mise a l'heure a ") || ended; },
          30s);
      // A few more seconds of live values.
      const auto until = std::chrono::steady_clock::now() + 4s;
      f.WaitUntil([&] { return std::chrono::steady_clock::now() > until || ended; }, 10s);
      if (set && w.grab().save(QString::fromLocal8Bit(argv[2]))) status = 0;
    }
    stop = true;
    receiver.join();
    if (status != 0) std::fprintf(stderr, "no clock setting from %s\n", argv[1]);
    FormMain = nullptr;
  }
  ReleaseGpsNmea();
  return status;
}
