#include "gps/NmeaFraming.h"

#include "gps/NmeaChecksum.h"

namespace talvik {

namespace {

constexpr std::uint8_t kLineFeed = 10;
// Starts every sentence and appears nowhere inside one.
constexpr std::uint8_t kSentenceStart = '$';

struct TTag {
  std::string_view text;
  TNmeaSentence kind;
};

// Compared in this order.
constexpr TTag kTags[] = {
    {"$GPGGA", TNmeaSentence::GPGGA},
    {"$GPGSA", TNmeaSentence::GPGSA},
    {"$GPGSV", TNmeaSentence::GPGSV},
    {"$GPRMC", TNmeaSentence::GPRMC},
};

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
  for (const TTag& tag : kTags) {
    if (cut.substr(0, tag.text.size()) == tag.text)
      return {tag.kind, std::string(cut), arrival.Steady, arrival.System};
  }
  return {};
}

}  // namespace talvik
