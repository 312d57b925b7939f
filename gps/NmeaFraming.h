#pragma once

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

// Cuts the byte stream of a port into lines ending with LF, one read at a
// time; a "$" starts a new line, dropping what came before it. The last byte
// read is kept across reads that bring nothing, so a read that brings nothing
// right after a line's LF ends an empty line.
class TNmeaLineCollector {
 public:
  // Takes the outcome of one read: a byte, or nothing. Returns the line when
  // the collection ends (LF included, empty for an idle line, empty too for
  // an over-long line), nothing while it goes on.
  std::optional<std::string> Add(std::optional<std::uint8_t> byte);

 private:
  std::string line_;
  std::uint8_t last_ = 0;
  bool overlong_ = false;
};

enum class TNmeaSentence { None, GPGGA, GPGSA, GPGSV, GPRMC };

// What a collected line is handed over as: one of the four known sentences,
// cut before its first "*", or nothing when the checksum is wrong or the tag
// unknown.
struct TNmeaFrame {
  TNmeaSentence Kind = TNmeaSentence::None;
  std::string Data;
};

TNmeaFrame FrameNmeaLine(std::string_view line);

}  // namespace talvik
