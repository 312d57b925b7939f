#include "gps/GpsThread.h"

#include <chrono>

#include "gps/NmeaChecksum.h"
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
// Bytes that keep coming without a right sentence (a receiver at another
// speed) are looked at the time every so many, so that the search goes on
// although no read comes back empty.
constexpr unsigned kBytesBetweenChecks = 64;

using TSteady = std::chrono::steady_clock;

}  // namespace

TGpsThread::TGpsThread(ISerialPort& port, std::weak_ptr<TGpsOpening> opening,
                       IUiDispatcher* dispatcher, TBaudSearch search)
    : port_(port),
      opening_(std::move(opening)),
      dispatcher_(dispatcher),
      receiver_(std::move(search), TSteady::now()),
      lineBauds_(receiver_.Status().Bauds) {}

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
      line = collector.Add(ReadByte(stop));
    }
    TNmeaFrame frame = FrameNmeaLine(*line);
    // Any sentence with a right checksum tells the speed is right, known tag
    // or not.
    Follow(
        receiver_.Line(frame.Kind != TNmeaSentence::None || NmeaChecksumOk(*line), TSteady::now()));
    if (frame.Kind != TNmeaSentence::None) HandOver(std::move(frame));
    std::this_thread::sleep_for(kPauseAfterLine);
  }
}

std::optional<std::uint8_t> TGpsThread::ReadByte(std::stop_token stop) {
  std::uint8_t byte = 0;
  if (port_.Read(&byte, 1) == 1) {
    if (++bytesSinceCheck_ >= kBytesBetweenChecks) {
      bytesSinceCheck_ = 0;
      Follow(receiver_.Check(TSteady::now(), false));
    }
    return byte;
  }
  // A port that has gone away answers every read at once with nothing; keep
  // to the pace of a read that timed out instead of spinning, until the link
  // is closed.
  const bool hungUp = port_.HungUp();
  Follow(receiver_.Check(TSteady::now(), hungUp));
  if (hungUp) PauseUnlessStopped(stop, kHangUpPace);
  return std::nullopt;
}

void TGpsThread::PauseUnlessStopped(std::stop_token stop, std::chrono::milliseconds pause) {
  std::unique_lock lock(pauseMutex_);
  pauseWake_.wait_for(lock, stop, pause, [] { return false; });
}

void TGpsThread::Follow(bool changed) {
  if (!changed) return;
  const TGpsReceiverStatus status = receiver_.Status();
  // What waits from the old speed reads as garbage lines and goes as such.
  if (status.Bauds != lineBauds_ && port_.Configure(status.Bauds)) lineBauds_ = status.Bauds;
  if (dispatcher_ == nullptr) return;
  dispatcher_->Post([opening = opening_, status] {
    if (std::shared_ptr<TGpsOpening> current = opening.lock())
      if (current->Report) current->Report(status);
  });
}

void TGpsThread::HandOver(TNmeaFrame frame) {
  if (dispatcher_ == nullptr) return;
  dispatcher_->Post([opening = opening_, frame = std::move(frame)] {
    if (std::shared_ptr<TGpsOpening> current = opening.lock()) current->Raise(frame);
  });
}

}  // namespace talvik
