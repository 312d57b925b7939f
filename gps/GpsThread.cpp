#include "gps/GpsThread.h"

#include <chrono>

#include "serial/SerialPort.h"
#include "uibridge/UiBridge.h"

namespace talvik {

namespace {

using namespace std::chrono_literals;

// After each line the reader gives way for a moment, so that a receiver
// that floods the line never keeps a core busy.
constexpr auto kPauseAfterLine = 5ms;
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

void TGpsThread::Execute(std::stop_token stop) {
  TNmeaLineCollector collector;
  while (!stop.stop_requested()) {
    std::optional<std::string> line;
    while (!line) {
      if (stop.stop_requested()) return;
      const std::optional<std::uint8_t> byte = ReadByte(stop);
      // Stamped as the read came back, before anything else is done with it.
      const TNmeaArrival arrival = byte ? TNmeaArrival::Now() : TNmeaArrival{};
      line = collector.Add(byte, arrival);
    }
    TNmeaFrame frame = FrameNmeaLine(*line, collector.LineArrival());
    if (frame.Kind != TNmeaSentence::None) HandOver(std::move(frame));
    std::this_thread::sleep_for(kPauseAfterLine);
  }
}

std::optional<std::uint8_t> TGpsThread::ReadByte(std::stop_token stop) {
  std::uint8_t byte = 0;
  if (port_.Read(&byte, 1) == 1) return byte;
  // A port that has gone away answers every read at once with nothing; keep
  // to the pace of a read that timed out instead of spinning, until the link
  // is closed.
  if (port_.HungUp()) PauseUnlessStopped(stop, kHangUpPace);
  return std::nullopt;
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
