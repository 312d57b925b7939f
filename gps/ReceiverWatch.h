#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "gps/BaudSearch.h"

namespace talvik {

// Where the receiver of an open link stands, as its reader sees the line.
enum class TGpsReceiverState {
  Searching,  // no right sentence yet at this speed: trying the line's speeds
  Receiving,  // right sentences arrive
  Mute,       // none for a while after some had come, or none at all at a
              // speed that cannot be switched; bytes without a right
              // sentence at a mute receiver's speed start the search again
  Gone,       // the line hung up: the device was unplugged
};

// The receiver's state and the line speed it is at (the speed being tried
// while searching).
struct TGpsReceiverStatus {
  TGpsReceiverState State = TGpsReceiverState::Searching;
  std::uint32_t Bauds = 0;
  // False for a receiver whose speed means nothing: it is never switched.
  bool Switchable = true;

  bool operator==(const TGpsReceiverStatus&) const = default;
};

// A name for the state, as the link's event carries it ("Searching").
std::string ReceiverStateName(TGpsReceiverState state);

// How long a receiver may stay without a right sentence before it counts
// as mute: receivers send at least once a second.
inline constexpr std::chrono::milliseconds kGpsMuteAfter{3000};

// Follows one opening's line from what the reader meets: lines, with a
// right checksum or not, and reads that bring nothing. Decides the
// receiver's state and the speed to try; the reader switches the line and
// reports. It never asks for the time itself, so it adds no wake-up: the
// reader passes the time of events it has anyway.
class TReceiverWatch {
 public:
  using TClock = std::chrono::steady_clock;

  TReceiverWatch(TBaudSearch search, TClock::time_point start);

  const TGpsReceiverStatus& Status() const { return status_; }

  // A line ended; `right` when its checksum was right. True when the status
  // changed.
  bool Line(bool right, TClock::time_point now);
  // A read brought nothing; `hungUp` when the line has gone. True when the
  // status changed: a new speed to set, or a new state.
  bool Check(TClock::time_point now, bool hungUp);
  // A read brought bytes, their lines taken. Bytes that keep coming without
  // a right sentence move the search on; a mute receiver that sends them is
  // at another speed now (another receiver behind the same adapter): the
  // search starts again.
  bool Bytes(TClock::time_point now);

 private:
  TBaudSearch search_;
  TGpsReceiverStatus status_;
  // Since when the current speed is tried, or since the last right sentence.
  TClock::time_point since_;
  // Since when a mute receiver's line brings bytes without a right sentence.
  std::optional<TClock::time_point> garbageSince_;
  TClock::time_point lastGarbage_;
};

}  // namespace talvik
