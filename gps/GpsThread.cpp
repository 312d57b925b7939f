#include "gps/GpsThread.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "gps/NmeaChecksum.h"
#include "serial/SerialPort.h"
#include "uibridge/UiBridge.h"

namespace talvik {

namespace {

using namespace std::chrono_literals;

// The read time-out's pace, kept when the port has gone away and reads
// return at once.
constexpr auto kHangUpPace = 100ms;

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
    // Bytes that keep coming without a right sentence (a receiver at
    // another speed) move the search on although no read comes back empty.
    Follow(receiver_.Bytes(arrival.Steady));
  }
}

void TGpsThread::TakeLine(std::string_view line, const TNmeaArrival& arrival) {
  TNmeaFrame frame = FrameNmeaLine(line, arrival);
  // Any sentence with a right checksum tells the speed is right, known tag
  // or not.
  Follow(receiver_.Line(frame.Kind != TNmeaSentence::None || NmeaChecksumOk(line), arrival.Steady));
  if (frame.Kind != TNmeaSentence::None) HandOver(std::move(frame));
}

// A port that has gone away answers every read at once with nothing; keep
// to the pace of a read that timed out instead of spinning, until the link
// is closed. A read that brought nothing also tells the receiver's watch
// how long the line has been quiet.
void TGpsThread::WaitIfHungUp(std::stop_token stop) {
  const bool hungUp = port_.HungUp();
  Follow(receiver_.Check(TSteady::now(), hungUp));
  if (hungUp) PauseUnlessStopped(stop, kHangUpPace);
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

// A user-interface thread that falls behind a receiver flooding the line
// would otherwise queue its sentences without end; those beyond the bound
// would be seconds old when served, too late to set the clock anyway.
void TGpsThread::HandOver(TNmeaFrame frame) {
  if (dispatcher_ == nullptr) return;
  if (pending_->load() >= kGpsMaxPendingHandOvers) return;
  ++*pending_;
  dispatcher_->Post([opening = opening_, pending = pending_, frame = std::move(frame)] {
    --*pending;
    if (std::shared_ptr<TGpsOpening> current = opening.lock()) current->Raise(frame);
  });
}

}  // namespace talvik
