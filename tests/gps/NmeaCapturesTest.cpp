// Decodes the position sentences of real receiver captures and compares the
// results with gpsd's expected output for the same captures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/Errors.h"
#include "gps/NmeaDecoders.h"
#include "gps/NmeaFields.h"
#include "support/Prerequisite.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> CaptureDir() {
  const fs::path dir = TALVIK_NMEA_DIR;
  if (!fs::is_directory(dir)) return std::nullopt;
  return dir;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The sentence starting at `tag` in `line`, cut before its checksum, when the
// checksum (XOR of the bytes between "$" and the last "*") is right.
std::optional<std::string> CheckedSentence(const std::string& line, std::string_view tag) {
  const std::size_t start = line.find(tag);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t star = line.rfind('*');
  if (star == std::string::npos || star < start || star + 3 > line.size()) return std::nullopt;
  const int hi = HexDigit(line[star + 1]);
  const int lo = HexDigit(line[star + 2]);
  if (hi < 0 || lo < 0) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = start + 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
  if (sum != static_cast<unsigned>(hi * 16 + lo)) return std::nullopt;
  return line.substr(start, star - start);
}

std::vector<fs::path> Captures(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".log") || name.ends_with(".txt")) files.push_back(e.path());
  }
  return files;
}

class NmeaCaptures : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto dir = CaptureDir();
    if (!dir) {
      TALVIK_PREREQUISITE_MISSING() << "receiver captures not found at "
                                    << fs::path(TALVIK_NMEA_DIR).lexically_normal().string()
                                    << " (they sit beside the project, in ../shared/data/nmea)";
    }
    dir_ = *dir;
  }

  fs::path dir_;
};

TEST_F(NmeaCaptures, EveryCheckedPositionSentenceDecodesOrRaisesConversionError) {
  int gga = 0, rmc = 0, conversionErrors = 0;
  for (const auto& file : Captures(dir_)) {
    SCOPED_TRACE(file.filename().string());
    for (const auto& line : ReadLines(file)) {
      for (const std::string_view tag : {"$GPGGA", "$GPRMC"}) {
        const auto sentence = CheckedSentence(line, tag);
        if (!sentence) continue;
        SCOPED_TRACE(*sentence);
        try {
          if (tag == "$GPGGA") {
            DecodeGga(*sentence);
            ++gga;
          } else {
            EXPECT_TRUE(DecodeRmc(*sentence).Decoding);
            ++rmc;
          }
        } catch (const EConvertError&) {
          ++conversionErrors;
        }
      }
    }
  }
  std::cout << "decoded " << gga << " GGA and " << rmc << " RMC sentences; " << conversionErrors
            << " raised the conversion error\n";
  EXPECT_GT(gga + rmc, 9000);
}

// gpsd's "time":"...Thh:mm:ss.sssZ" as milliseconds of the day.
std::optional<std::int64_t> GpsdTimeOfDayMs(const std::string& json) {
  const std::size_t key = json.find("\"time\":\"");
  if (key == std::string::npos) return std::nullopt;
  const std::size_t t = json.find('T', key + 8);
  if (t == std::string::npos || t + 13 > json.size()) return std::nullopt;
  const std::string hms = json.substr(t + 1, 12);  // hh:mm:ss.sss
  if (hms[2] != ':' || hms[5] != ':' || hms[8] != '.') return std::nullopt;
  const auto num = [&](int pos, int len) { return std::stoll(hms.substr(pos, len)); };
  return ((num(0, 2) * 60 + num(3, 2)) * 60 + num(6, 2)) * 1000 + num(9, 3);
}

std::optional<double> JsonNumber(const std::string& json, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\":";
  const std::size_t at = json.find(quoted);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(json.c_str() + at + quoted.size(), nullptr);
}

// The first TPV report with a time and a position that gpsd wrote after
// echoing the GGA sentence at `echoed` and before echoing the next GGA.
// `direct` tells whether no other sentence was echoed in between: the report
// is then that sentence's own; otherwise it is the report of gpsd's cycle.
struct GpsdReport {
  std::string json;
  bool direct = false;
};

std::optional<GpsdReport> NextTpvWithFix(const std::vector<std::string>& lines,
                                         std::size_t echoed) {
  bool direct = true;
  for (std::size_t i = echoed + 1; i < lines.size() && !lines[i].starts_with("$GPGGA"); ++i) {
    const std::string& l = lines[i];
    if (!l.starts_with("{")) {
      direct = false;
      continue;
    }
    if (l.find("\"class\":\"TPV\"") != std::string::npos &&
        l.find("\"time\":") != std::string::npos && l.find("\"lat\":") != std::string::npos &&
        l.find("\"lon\":") != std::string::npos)
      return GpsdReport{l, direct};
  }
  return std::nullopt;
}

TEST_F(NmeaCaptures, GgaAgreesWithGpsdOnTimeOfDayAndPosition) {
  int direct = 0, sameCycle = 0;
  for (const auto& capture : Captures(dir_)) {
    const fs::path chk = capture.string() + ".chk";
    if (!fs::exists(chk)) continue;
    SCOPED_TRACE(chk.filename().string());
    const auto lines = ReadLines(chk);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with("$GPGGA")) continue;
      const auto sentence = CheckedSentence(lines[i], "$GPGGA");
      const auto report = NextTpvWithFix(lines, i);
      if (!sentence || !report) continue;
      SCOPED_TRACE(*sentence);
      const TGPGGA r = DecodeGga(*sentence);
      ASSERT_TRUE(r.Decoding);
      const auto gpsdMs = GpsdTimeOfDayMs(report->json);
      ASSERT_TRUE(gpsdMs.has_value());
      const auto ourMs = std::llround(r.UTCtimeOfPositionFix * 86'400'000.0);
      // A report after other sentences belongs to this GGA's cycle only when
      // it gives the same second.
      if (!report->direct && ourMs / 1000 != *gpsdMs / 1000) continue;
      // Milliseconds are read from hhmmss.sss only: shorter fractions count
      // as whole seconds.
      std::vector<std::string> fields;
      SplitNmeaFields(*sentence, fields);
      if (NmeaField(fields, 1).size() >= 10)
        EXPECT_EQ(ourMs, *gpsdMs);
      else
        EXPECT_EQ(ourMs, *gpsdMs / 1000 * 1000);
      EXPECT_NEAR(r.Latitude, *JsonNumber(report->json, "lat"), 1e-6);
      EXPECT_NEAR(r.Longitude, *JsonNumber(report->json, "lon"), 1e-6);
      ++(report->direct ? direct : sameCycle);
    }
  }
  std::cout << "compared with gpsd: " << direct << " GGA sentences with their own report, "
            << sameCycle << " more with their cycle's report\n";
  RecordProperty("compared_with_gpsd", direct + sameCycle);
  EXPECT_GT(direct, 0);
}

}  // namespace
}  // namespace talvik
