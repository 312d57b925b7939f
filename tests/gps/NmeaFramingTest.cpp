#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gps/NmeaChecksum.h"
#include "gps/NmeaFraming.h"
#include "support/Prerequisite.h"
#include "support/ReferenceSentences.h"

namespace talvik {
namespace {

// The XOR of `body` after its first character, each byte masked.
unsigned Xor(const std::string& body, unsigned mask = 0xFF) {
  unsigned x = 0;
  for (std::size_t i = 1; i < body.size(); ++i) x ^= static_cast<unsigned char>(body[i]) & mask;
  return x;
}

std::string Hex(unsigned x, bool lowerCase = false) {
  char hex[3];
  std::snprintf(hex, sizeof hex, lowerCase ? "%02x" : "%02X", x);
  return hex;
}

// `body` (from "$" up to the "*") with its checksum and CR LF.
std::string Sentence(const std::string& body, bool lowerCase = false) {
  return body + "*" + Hex(Xor(body), lowerCase) + "\r\n";
}

// Its checksum is 0x4A, so that its digits have a letter.
const std::string kBody4A = "$GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E,15";

TEST(NmeaFraming, ChecksumTagAndCut) {
  ASSERT_NE(Sentence(kBody4A).find("*4A"), std::string::npos);
  // A GGA whose fields carry bytes above 127, checksummed with their codes.
  const std::string highBody = "$GPGGA,\xB0\xE9\xFF,1";

  struct Row {
    const char* name;
    std::string line;
    TNmeaSentence kind;
    std::string data;
  } rows[] = {
      {"reference GGA *47", test::kReferenceGga + "*47\r\n", TNmeaSentence::GPGGA,
       test::kReferenceGga},
      {"wrong checksum *48", test::kReferenceGga + "*48\r\n", TNmeaSentence::None, ""},
      {"one digit then CR LF", test::kReferenceGga + "*4\r\n", TNmeaSentence::None, ""},
      {"upper-case hex", Sentence(kBody4A), TNmeaSentence::GPRMC, kBody4A},
      {"lower-case hex", Sentence(kBody4A, true), TNmeaSentence::GPRMC, kBody4A},
      {"no star", test::kReferenceGga + "\r\n", TNmeaSentence::None, ""},
      {"empty line", "", TNmeaSentence::None, ""},
      {"LF alone", "\n", TNmeaSentence::None, ""},
      {"GN talker", Sentence("$GNRMC,001031.00,A,4404.13993,N"), TNmeaSentence::GPRMC,
       "$GNRMC,001031.00,A,4404.13993,N"},
      {"proprietary, right checksum", Sentence("$PGRME,15.0,M,45.0,M,25.0,M"), TNmeaSentence::None,
       ""},
      {"GSA", Sentence("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), TNmeaSentence::GPGSA,
       "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"},
      {"GSV", Sentence("$GPGSV,2,1,08,01,40,083,46"), TNmeaSentence::GPGSV,
       "$GPGSV,2,1,08,01,40,083,46"},
      {"lower-case tag", Sentence("$gpgga,1"), TNmeaSentence::None, ""},
      {"bytes above 127", Sentence(highBody), TNmeaSentence::GPGGA, highBody},
      {"bytes above 127 taken as 7 bits fail", highBody + "*" + Hex(Xor(highBody, 0x7F)) + "\r\n",
       TNmeaSentence::None, ""},
      {"star at position 2 is data, the cut leaves no tag", Sentence("$*GPGGA"),
       TNmeaSentence::None, ""},
      {"cut at the first star", test::kReferenceGga + "*47*x\r\n", TNmeaSentence::GPGGA,
       test::kReferenceGga},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TNmeaFrame frame = FrameNmeaLine(r.line);
    EXPECT_EQ(frame.Kind, r.kind);
    EXPECT_EQ(frame.Data, r.data);
  }
}

// Every GNSS talker's four sentences are handed over as the same four
// kinds, their tag kept; no other talker's, nor any other kind.
TEST(NmeaFraming, EveryGnssTalkerAndNoOther) {
  const std::pair<const char*, TNmeaSentence> kinds[] = {{"GGA", TNmeaSentence::GPGGA},
                                                         {"GSA", TNmeaSentence::GPGSA},
                                                         {"GSV", TNmeaSentence::GPGSV},
                                                         {"RMC", TNmeaSentence::GPRMC}};
  for (const char* talker : {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"}) {
    for (const auto& [kind, expected] : kinds) {
      const std::string body = std::string("$") + talker + kind + ",123519,A";
      SCOPED_TRACE(body);
      const TNmeaFrame frame = FrameNmeaLine(Sentence(body));
      EXPECT_EQ(frame.Kind, expected);
      EXPECT_EQ(frame.Data, body);
    }
  }
  // Proprietary and other talkers' sentences of the same kinds (a modem's
  // own satellites, an integrated instrument, an echo sounder), and other
  // kinds from a GNSS talker.
  for (const char* body : {"$PQGSV,3,1,10", "$IIRMC,123519,A", "$SDGGA,1", "$GXGGA,1", "$GpGGA,1",
                           "$GNVTG,,T,,M", "$GLGSX,1", "$GNGG,1", "$GN"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(FrameNmeaLine(Sentence(body)).Kind, TNmeaSentence::None);
  }
}

TEST(NmeaChecksumOk, FollowsTheRuleAtTheEdges) {
  struct Row {
    const char* name;
    std::string line;
    bool ok;
  } rows[] = {
      {"empty", "", false},
      {"one character", "$", false},
      {"star then nothing", "$A*", false},
      {"star then one digit", "$A*4", false},
      {"A alone", "$A*41", true},
      {"no terminator needed after the digits", "$A*41garbage", true},
      {"first star from position 3 on", "$A*41*00", true},
      {"star in position 2 is data", "$*A*6B", true},
      {"star in position 3 ends the sum", "$**2A", true},
      {"non-hex digit", "$A*4G", false},
      {"first character ignored", "!A*41", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(NmeaChecksumOk(r.line), r.ok);
  }
}

// Feeds `reads` (a byte, or -1 for a read that brought nothing) and returns
// the lines that ended.
std::vector<std::string> Collect(const std::vector<int>& reads) {
  TNmeaLineCollector collector;
  std::vector<std::string> lines;
  for (int r : reads) {
    std::optional<std::uint8_t> byte;
    if (r >= 0) byte = static_cast<std::uint8_t>(r);
    if (auto line = collector.Add(byte)) lines.push_back(*line);
  }
  return lines;
}

TEST(NmeaLineCollector, CutsAtLineFeedAcrossEmptyReads) {
  const int none = -1;
  struct Row {
    const char* name;
    std::vector<int> reads;
    std::vector<std::string> lines;
  } rows[] = {
      {"nothing read at start ends nothing", {none, none}, {}},
      {"a line split by empty reads", {'$', none, 'A', '\r', none, '\n'}, {"$A\r\n"}},
      {"an empty read after LF ends an empty line", {'A', '\n', none, none}, {"A\n", "", ""}},
      {"back-to-back lines", {'A', '\n', 'B', '\n'}, {"A\n", "B\n"}},
      {"NUL and high bytes kept", {0, 0xFF, '\n'}, {std::string("\0\xFF\n", 3)}},
      {"a sentence after garbage without LF starts at its $",
       {0xB5, 'x', '$', 'A', '\n'},
       {"$A\n"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Collect(r.reads), r.lines);
  }
}

TEST(NmeaLineCollector, DropsAnOverlongLineUpToItsLineFeed) {
  TNmeaLineCollector collector;
  std::vector<std::string> lines;
  const std::string garbage(10 * kNmeaMaxLine, 'x');
  const std::string good = test::kReferenceGga + "*47\r\n";
  for (char c : garbage + "\n" + good) {
    if (auto line = collector.Add(static_cast<std::uint8_t>(c))) lines.push_back(*line);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], good);

  // Over-long garbage without a LF, then a sentence: it starts at its "$".
  lines.clear();
  for (char c : garbage + good) {
    if (auto line = collector.Add(static_cast<std::uint8_t>(c))) lines.push_back(*line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{good});

  std::string longest(kNmeaMaxLine - 1, 'y');
  longest += "\n";
  std::optional<std::string> kept;
  for (char c : longest) kept = collector.Add(static_cast<std::uint8_t>(c));
  EXPECT_EQ(kept, longest) << "a line of the longest kept length is whole";
}

bool ExpectedTag(const std::string& line) {
  for (const char* talker : {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"}) {
    for (const char* kind : {"GGA", "GSA", "GSV", "RMC"}) {
      if (line.starts_with(std::string("$") + talker + kind)) return true;
    }
  }
  return false;
}

// What the framing must hand over for one line, worked out on its own: the
// checksum digits are the two characters after the first "*" at index 2 or
// later, the sum runs over the characters between the first and that "*".
std::optional<std::string> ExpectedHandOver(const std::string& line) {
  if (line.size() > kNmeaMaxLine) return std::nullopt;
  const std::size_t star = line.find('*', 2);
  if (star == std::string::npos || star + 2 >= line.size()) return std::nullopt;
  const std::string digits = line.substr(star + 1, 2);
  if (!std::isxdigit(static_cast<unsigned char>(digits[0])) ||
      !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
    return std::nullopt;
  }
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
  if (std::strtoul(digits.c_str(), nullptr, 16) != sum) return std::nullopt;
  const std::string cut = line.substr(0, line.find('*'));
  if (!ExpectedTag(cut)) return std::nullopt;
  return cut;
}

TEST(NmeaFramingOnCaptures, HandsOverEveryRightSentenceOfTheFourKindsAndNothingElse) {
  const std::filesystem::path dir = TALVIK_NMEA_DIR;
  if (!std::filesystem::is_directory(dir)) {
    TALVIK_PREREQUISITE_MISSING() << "receiver captures not found at "
                                  << dir.lexically_normal().string()
                                  << " (they sit beside the project, in ../shared/data/nmea)";
  }
  std::size_t files = 0, handedOver = 0, acceptedByGpsd = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".chk") || name.ends_with(".md")) continue;
    SCOPED_TRACE(name);
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});

    std::vector<std::string> expected;
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\n', start);
      end = end == std::string::npos ? bytes.size() : end + 1;
      // A last line without LF never ends.
      // A sentence glued behind garbage (a binary frame) starts at its "$".
      const std::size_t dollar = bytes.rfind('$', end - 1);
      const std::size_t from = dollar != std::string::npos && dollar >= start ? dollar : start;
      if (bytes[end - 1] == '\n') {
        if (auto data = ExpectedHandOver(bytes.substr(from, end - from))) {
          expected.push_back(*data);
        }
      }
      start = end;
    }

    TNmeaLineCollector collector;
    std::vector<std::string> got;
    for (char c : bytes) {
      if (auto line = collector.Add(static_cast<std::uint8_t>(c))) {
        TNmeaFrame frame = FrameNmeaLine(*line);
        if (frame.Kind != TNmeaSentence::None) got.push_back(frame.Data);
      }
    }
    EXPECT_EQ(got, expected);
    handedOver += got.size();

    // gpsd's echo of the sentences it accepted: each of the four kinds that
    // stands on a line of its own in the capture is among ours.
    std::set<std::string> wholeLines;
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string::npos) break;
      std::string line = bytes.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      wholeLines.insert(line);
      start = end + 1;
    }
    std::ifstream chk(entry.path().string() + ".chk", std::ios::binary);
    const std::set<std::string> ours(got.begin(), got.end());
    for (std::string line; std::getline(chk, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!wholeLines.contains(line) || !ExpectedTag(line)) continue;
      ++acceptedByGpsd;
      EXPECT_TRUE(ours.contains(line.substr(0, line.find('*')))) << "accepted by gpsd: " << line;
    }
  }
  EXPECT_GT(files, 10u);
  EXPECT_GT(handedOver, 1000u);
  EXPECT_GT(acceptedByGpsd, 1000u);
}

}  // namespace
}  // namespace talvik
