#include "gps/GpsThread.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "serial/SerialPort.h"
#include "uibridge/UiBridge.h"

namespace talvik {

namespace {

using namespace std::chrono_literals;

// The read time-out's pace, kept when the port has gone away and reads
// return at once.
constexpr auto kHangUpPace = 100ms;

}  // namespace

TGpsThread::TGpsThread(ISerialPort& port, std::weak_ptr<TGpsOpening> opening,
                       IUiDispatcher* dispatcher)
    : port_(port), opening_(std::move(opening)), dispatcher_(dispatcher) {}

TGpsThread::~TGpsThread() {
  Terminate();
  WaitFor();
}

void TGpsThread::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TGpsThread::Terminate() { thread_.request_stop(); }

void TGpsThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

// Each read takes all that waits, up to a buffer's worth, and the reader
// reads again at once: it never pauses while bytes are waiting, so it keeps
// up with any line. When nothing waits, the read itself waits for the next
// byte (about 100 ms at most), and comes back as soon as one arrives, which
// is what makes a read's return the instant its bytes came.
void TGpsThread::Execute(std::stop_token stop) {
  TNmeaLineCollector collector;
  std::array<std::uint8_t, kGpsReadSize> bytes;
  while (!stop.stop_requested()) {
    const std::ptrdiff_t count = port_.Read(bytes.data(), bytes.size());
    if (count <= 0) {
      WaitIfHungUp(stop);
      continue;
    }
    // Stamped as the read came back, before anything else is done with it.
    const TNmeaArrival arrival = TNmeaArrival::Now();
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      if (std::optional<std::string> line = collector.Add(bytes[i], arrival))
        TakeLine(*line, collector.LineArrival());
    }
  }
}

void TGpsThread::TakeLine(std::string_view line, const TNmeaArrival& arrival) {
  TNmeaFrame frame = FrameNmeaLine(line, arrival);
  if (frame.Kind != TNmeaSentence::None) HandOver(std::move(frame));
}

// A port that has gone away answers every read at once with nothing; keep
// to the pace of a read that timed out instead of spinning, until the link
// is closed.
void TGpsThread::WaitIfHungUp(std::stop_token stop) {
  if (port_.HungUp()) PauseUnlessStopped(stop, kHangUpPace);
}

void TGpsThread::PauseUnlessStopped(std::stop_token stop, std::chrono::milliseconds pause) {
  std::unique_lock lock(pauseMutex_);
  pauseWake_.wait_for(lock, stop, pause, [] { return false; });
}

void TGpsThread::HandOver(TNmeaFrame frame) {
  if (dispatcher_ == nullptr) return;
  dispatcher_->Post([opening = opening_, frame = std::move(frame)] {
    if (std::shared_ptr<TGpsOpening> current = opening.lock()) current->Raise(frame);
  });
}

}  // namespace talvik
