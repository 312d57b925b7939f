#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvik {

// Longest line kept. NMEA 0183 allows 82 characters with CR LF; receivers'
// own sentences run somewhat longer. Anything beyond this is garbage (binary
// frames, a stream at the wrong speed) and is dropped up to its LF instead of
// growing without limit.
inline constexpr std::size_t kNmeaMaxLine = 512;

// When a read of the port came back with bytes, by the monotonic clock (to
// tell how long a sentence waited) and by the system clock (to tell the
// system clock's offset at that instant).
struct TNmeaArrival {
  std::chrono::steady_clock::time_point Steady{};
  std::chrono::system_clock::time_point System{};

  static TNmeaArrival Now() {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
  }
};

// Cuts the byte stream of a port into lines ending with LF, one read at a
// time; a "$" starts a new line, dropping what came before it. The last byte
// read is kept across reads that bring nothing, so a read that brings nothing
// right after a line's LF ends an empty line.
class TNmeaLineCollector {
 public:
  // Takes the outcome of one read: a byte, or nothing, and when the read
  // came back. Returns the line when the collection ends (LF included, empty
  // for an idle line, empty too for an over-long line), nothing while it goes
  // on.
  std::optional<std::string> Add(std::optional<std::uint8_t> byte,
                                 const TNmeaArrival& arrival = {});
  // When the first byte of the line Add returned last came: its "$", or the
  // first byte of a line without one.
  const TNmeaArrival& LineArrival() const { return done_; }

 private:
  std::string line_;
  std::uint8_t last_ = 0;
  bool overlong_ = false;
  TNmeaArrival started_;  // of the line being collected
  TNmeaArrival done_;     // of the line returned last
};

// The four sentences handed over, named after their events; each comes
// from any GNSS talker (GP, GN, GL, GA, GB, BD, GQ, GI).
enum class TNmeaSentence { None, GPGGA, GPGSA, GPGSV, GPRMC };

// What a collected line is handed over as: one of the four known sentences
// from a GNSS talker, cut before its first "*" (its tag, talker included,
// stays), or nothing when the checksum is wrong or the tag unknown; with the
// instant its first byte (the "$") came back from the port, stamped by the
// reader as that read returned.
struct TNmeaFrame {
  TNmeaSentence Kind = TNmeaSentence::None;
  std::string Data;
  std::chrono::steady_clock::time_point ArrivedSteady{};
  std::chrono::system_clock::time_point ArrivedSystem{};
};

TNmeaFrame FrameNmeaLine(std::string_view line, const TNmeaArrival& arrival = {});

}  // namespace talvik
