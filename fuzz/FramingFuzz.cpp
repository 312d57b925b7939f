// libFuzzer target: the reader's framing fed a byte stream. The input starts
// with a pattern of reads that bring nothing, then the stream's bytes, fed to
// the line collector one read at a time. Every line the collector ends must
// be the bytes since the last LF or "$", whichever came last (or empty when
// it grew too long), and every sentence it frames must be a known tag's, cut
// before its checksum, with a checksum that a plain reading of the NMEA rule
// accepts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gps/NmeaChecksum.h"
#include "gps/NmeaFraming.h"

namespace {

using talvik::TNmeaSentence;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "framing check failed: %s\n", what);
  std::abort();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The checksum rule read as written: the XOR of the characters after the
// first up to the first "*" at the third position or later, equal to the two
// hexadecimal digits that follow that "*".
bool ChecksumRule(std::string_view s) {
  const std::size_t star = s.find('*', 2);
  if (star == std::string_view::npos || star + 2 >= s.size()) return false;
  const int high = HexValue(s[star + 1]);
  const int low = HexValue(s[star + 2]);
  if (high < 0 || low < 0) return false;
  unsigned x = 0;
  for (std::size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
  return x == static_cast<unsigned>(high * 16 + low);
}

struct TTag {
  std::string_view text;
  TNmeaSentence kind;
};
// "$", a GNSS talker, a kind.
constexpr std::string_view kTalkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"};
constexpr TTag kKinds[] = {{"GGA", TNmeaSentence::GPGGA},
                           {"GSA", TNmeaSentence::GPGSA},
                           {"GSV", TNmeaSentence::GPGSV},
                           {"RMC", TNmeaSentence::GPRMC}};

std::optional<TNmeaSentence> TagOf(std::string_view s) {
  if (s.size() < 6 || s[0] != '$') return std::nullopt;
  for (std::string_view talker : kTalkers) {
    if (s.substr(1, 2) != talker) continue;
    for (const TTag& kind : kKinds) {
      if (s.substr(3, 3) == kind.text) return kind.kind;
    }
  }
  return std::nullopt;
}

void CheckFrame(std::string_view line) {
  const bool ok = talvik::NmeaChecksumOk(line);
  Check(ok == ChecksumRule(line), "NmeaChecksumOk disagrees with the rule");
  const talvik::TNmeaFrame frame = talvik::FrameNmeaLine(line);
  if (frame.Kind == TNmeaSentence::None) {
    Check(!ok || !TagOf(line), "a known sentence with a right checksum was dropped");
    return;
  }
  Check(ok, "a sentence with a wrong checksum was framed");
  Check(TagOf(frame.Data) == frame.Kind, "the sentence's kind is not its tag's");
  Check(frame.Data.find('*') == std::string::npos, "the sentence keeps a '*'");
  Check(line.substr(0, frame.Data.size()) == frame.Data && line.size() > frame.Data.size() &&
            line[frame.Data.size()] == '*',
        "the sentence is not the line cut before its first '*'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Bit i of the pattern: after the i-th byte (modulo 64), a read brings nothing.
  const std::uint64_t emptyReads = input.ConsumeIntegral<std::uint64_t>();
  const std::string stream = input.ConsumeRemainingBytesAsString();

  talvik::TNmeaLineCollector collector;
  std::string since;  // bytes since the last line ended or the last "$"
  std::uint8_t last = 0;
  auto take = [&](std::optional<std::string> line) {
    if (last != '\n') {
      Check(!line, "a line ended without LF");
      return;
    }
    Check(line.has_value(), "the collection went on after LF");
    const std::string expected = since.size() <= talvik::kNmeaMaxLine ? since : std::string();
    Check(*line == expected, "the line is not the bytes since the last one");
    Check(line->size() <= talvik::kNmeaMaxLine, "the line outgrew its bound");
    since.clear();
    CheckFrame(*line);
  };
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(stream[i]);
    if (byte == '$') since.clear();
    since.push_back(static_cast<char>(byte));
    last = byte;
    take(collector.Add(byte));
    if ((emptyReads >> (i % 64)) & 1) take(collector.Add(std::nullopt));
  }
  // The whole stream as one line, LF or not.
  CheckFrame(stream);
  return 0;
}
