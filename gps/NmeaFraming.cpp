#include "gps/NmeaFraming.h"

#include <algorithm>
#include <iterator>

#include "gps/NmeaChecksum.h"

namespace talvik {

namespace {

constexpr std::uint8_t kLineFeed = 10;
// Starts every sentence and appears nowhere inside one.
constexpr std::uint8_t kSentenceStart = '$';

// The GNSS talkers whose four sentences are handed over: GPS, combined
// (several systems at once), GLONASS, Galileo, BeiDou (two spellings),
// QZSS, NavIC. Their fields are the same whatever the talker.
constexpr std::string_view kTalkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"};

struct TKindTag {
  std::string_view text;  // after "$" and the talker
  TNmeaSentence kind;
};

// Compared in this order.
constexpr TKindTag kKinds[] = {
    {"GGA", TNmeaSentence::GPGGA},
    {"GSA", TNmeaSentence::GPGSA},
    {"GSV", TNmeaSentence::GPGSV},
    {"RMC", TNmeaSentence::GPRMC},
};

// The sentence a line's first six characters name: "$", a known talker, a
// known kind.
TNmeaSentence KindOf(std::string_view cut) {
  if (cut.size() < 6 || cut[0] != kSentenceStart) return TNmeaSentence::None;
  const std::string_view talker = cut.substr(1, 2);
  if (std::find(std::begin(kTalkers), std::end(kTalkers), talker) == std::end(kTalkers))
    return TNmeaSentence::None;
  for (const TKindTag& tag : kKinds) {
    if (cut.substr(3, 3) == tag.text) return tag.kind;
  }
  return TNmeaSentence::None;
}

}  // namespace

std::optional<std::string> TNmeaLineCollector::Add(std::optional<std::uint8_t> byte,
                                                   const TNmeaArrival& arrival) {
  if (byte) {
    last_ = *byte;
    // A sentence that follows garbage without a LF of its own (a binary
    // frame, noise, a burst at the wrong speed) starts afresh at its "$"
    // instead of being lost with the garbage's unfinished line.
    if (*byte == kSentenceStart) {
      line_.clear();
      overlong_ = false;
    }
    if (line_.empty()) started_ = arrival;
    if (!overlong_) {
      line_.push_back(static_cast<char>(*byte));
      if (line_.size() > kNmeaMaxLine) {
        overlong_ = true;
        line_.clear();
        line_.shrink_to_fit();
      }
    }
  }
  if (last_ != kLineFeed) return std::nullopt;
  std::string done;
  done.swap(line_);
  overlong_ = false;
  done_ = started_;
  started_ = {};
  return done;
}

TNmeaFrame FrameNmeaLine(std::string_view line, const TNmeaArrival& arrival) {
  if (!NmeaChecksumOk(line)) return {};
  std::string_view cut = line.substr(0, line.find('*'));
  const TNmeaSentence kind = KindOf(cut);
  if (kind == TNmeaSentence::None) return {};
  return {kind, std::string(cut), arrival.Steady, arrival.System};
}

}  // namespace talvik
