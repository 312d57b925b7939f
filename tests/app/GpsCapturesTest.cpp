// Every real receiver capture that holds a valid fix, replayed through a
// pseudo-terminal into the real link and window: the page shows the
// capture's own UTC time and a setting asked for sets the capture's own
// date and time.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/TimeText.h"
#include "common/DateTime.h"
#include "gps/GpsDatePairing.h"
#include "gps/GpsNmea.h"
#include "gps/NmeaFields.h"
#include "gps/NmeaFraming.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

namespace fs = std::filesystem;

// The capture's bytes cut after each LF, as the receiver sent them.
std::vector<std::string> CaptureLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

// What the capture must make the page show, worked out from its sentences:
// the setting asked for right after its first RMC with status "A" is made
// by the first position after it that pairs with the last RMC "A" (the same
// day: at or after its time, no RMC without a fix between), at the date of
// that RMC and the position's time plus 200 ms; the UTC shown is then that
// of the last position read.
struct TExpected {
  std::size_t SettingLine = 0;  // the line of the GGA that sets the clock
  TCalendarTime Setting{};
};

// The RMC or GGA a line ends with (a "$" starts afresh) from a satellite
// system's talker, with a right checksum: its kind and its text up to the
// "*".
struct TLineSentence {
  TNmeaSentence Kind = TNmeaSentence::None;
  std::string Data;
};

TLineSentence LineFrame(const std::string& line) {
  const std::size_t dollar = line.rfind('$');
  if (dollar == std::string::npos) return {};
  const std::size_t star = line.find('*', dollar + 2);
  if (star == std::string::npos || star + 2 >= line.size()) return {};
  unsigned sum = 0;
  for (std::size_t i = dollar + 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
  const std::string digits = line.substr(star + 1, 2);
  if (!std::isxdigit(static_cast<unsigned char>(digits[0])) ||
      !std::isxdigit(static_cast<unsigned char>(digits[1])) ||
      std::stoul(digits, nullptr, 16) != sum) {
    return {};
  }
  const std::string data = line.substr(dollar, star - dollar);
  if (data.size() < 6) return {};
  const std::string talker = data.substr(1, 2);
  const std::string kind = data.substr(3, 3);
  const char* const talkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"};
  if (std::find(std::begin(talkers), std::end(talkers), talker) == std::end(talkers)) return {};
  if (kind == "RMC") return {TNmeaSentence::GPRMC, data};
  if (kind == "GGA") return {TNmeaSentence::GPGGA, data};
  return {};
}

std::string Field(const std::string& data, std::size_t index) {
  std::vector<std::string> fields;
  SplitNmeaFields(data, fields);
  return NmeaField(fields, index);
}

bool IsDigits(const std::string& s, std::size_t n) {
  return s.size() >= n && std::all_of(s.begin(), s.begin() + static_cast<long>(n),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<TExpected> Expected(const std::vector<std::string>& lines) {
  bool requested = false;
  // Time and date of the last RMC, when its status was "A".
  bool lastIsA = false;
  TTime lastATime = 0;
  TDate lastADate = 0;
  std::string lastRmc, lastGga;  // talker and time: a double repeats them
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TLineSentence frame = LineFrame(lines[i]);
    const std::string& data = frame.Data;
    if (frame.Kind != TNmeaSentence::GPRMC && frame.Kind != TNmeaSentence::GPGGA) continue;
    const std::string time = Field(data, 1);
    std::string& last = frame.Kind == TNmeaSentence::GPRMC ? lastRmc : lastGga;
    if (!time.empty() && last.size() > 2 && last.substr(2) == time &&
        last.substr(0, 2) != data.substr(1, 2))
      continue;  // the same sentence under a second talker
    last = data.substr(1, 2) + time;
    const std::optional<TTime> t = ParseNmeaTime(time);
    if (frame.Kind == TNmeaSentence::GPRMC) {
      lastIsA = Field(data, 2) == "A" && IsDigits(time, 6) && IsDigits(Field(data, 9), 6) && t;
      if (lastIsA) {
        lastATime = *t;
        lastADate = NmeaDateToDate(Field(data, 9));
        requested = true;
      }
      continue;
    }
    if (!requested || !lastIsA || !t || Field(data, 3).empty() || Field(data, 5).empty()) continue;
    if (*t < lastATime) continue;
    TDateTime utc = lastADate + *t;
    utc += 0.2 / kSecondsPerDay;
    return TExpected{i, DecodeDateTime(utc)};
  }
  return std::nullopt;
}

// The UTC time of the last position read up to `end` (excluded), as the
// page shows it.
std::optional<TTime> LastPositionTime(const std::vector<std::string>& lines, std::size_t end) {
  std::optional<TTime> shown;
  for (std::size_t i = 0; i < end; ++i) {
    const TLineSentence frame = LineFrame(lines[i]);
    if (frame.Kind != TNmeaSentence::GPGGA) continue;
    if (Field(frame.Data, 3).empty() || Field(frame.Data, 5).empty()) continue;
    if (const std::optional<TTime> t = ParseNmeaTime(Field(frame.Data, 1))) shown = *t;
  }
  return shown;
}

std::vector<fs::path> Captures() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(TALVIK_NMEA_DIR)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".log") || name.ends_with(".txt")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Puts back the link's handlers that a test wrapped.
struct THandlersKept {
  TGpsPortEvent Rmc = GpsNmea->OnGPRMC();
  TGpsPortEvent Gsa = GpsNmea->OnGPGSA();
  ~THandlersKept() {
    GpsNmea->SetOnGPRMC(Rmc);
    GpsNmea->SetOnGPGSA(Gsa);
  }
};

TEST(GpsCapturesTest, EveryCaptureWithAFixShowsAndSetsItsOwnTime) {
  if (!fs::is_directory(TALVIK_NMEA_DIR)) {
    TALVIK_PREREQUISITE_MISSING() << "receiver captures not found at "
                                  << fs::path(TALVIK_NMEA_DIR).lexically_normal().string()
                                  << " (they sit beside the project, in ../shared/data/nmea)";
  }
  // Lines written at once: the window serves each batch before the next is
  // written, so no position waits long whatever the machine's load.
  constexpr std::size_t kBatch = 64;
  std::vector<std::string> replayed;
  for (const fs::path& capture : Captures()) {
    const std::string name = capture.filename().string();
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = CaptureLines(capture);
    const std::optional<TExpected> expected = Expected(lines);
    if (!expected) continue;  // no valid fix in it

    GpsPageFixture f;
    f.Create();
    f.Control<QToolButton>("BpGPS")->click();
    ASSERT_TRUE(GpsNmea->Actif());
    auto* button = f.Control<QPushButton>("BpMiseHeureGPS");
    // The setting is asked for as soon as the page offers it, right after
    // the RMC that enabled the button; a GSA of our own marks the end of
    // each batch (the page shows nothing of a GSA).
    const THandlersKept kept;
    bool requested = false;
    int marker = 0;
    GpsNmea->SetOnGPRMC([&](TGpsNmea& sender, const std::string& data) {
      kept.Rmc(sender, data);
      if (!requested && button->isEnabled()) {
        requested = true;
        button->click();
      }
    });
    GpsNmea->SetOnGPGSA([&](TGpsNmea& sender, const std::string& data) {
      kept.Gsa(sender, data);
      if (data.starts_with("$GPGSA,M,")) marker = std::stoi(data.substr(9));
    });

    std::size_t sent = 0;
    for (int batch = 1; sent < lines.size() && f.W.Clock.Writes().empty(); ++batch) {
      std::string bytes;
      for (std::size_t end = std::min(lines.size(), sent + kBatch); sent < end; ++sent)
        bytes += lines[sent];
      bytes += NmeaSentence("$GPGSA,M," + std::to_string(batch));
      ASSERT_TRUE(f.Rx.Pty.Write(bytes));
      ASSERT_TRUE(GpsPageFixture::WaitUntil([&] { return marker == batch; }))
          << "batch " << batch << " not served";
    }
    ASSERT_EQ(f.W.Clock.Writes().size(), 1u) << "no setting";
    EXPECT_EQ(f.W.Clock.Writes()[0], expected->Setting);
    ASSERT_GT(sent, expected->SettingLine) << "set before its position came";
    const std::optional<TTime> shown = LastPositionTime(lines, sent);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(f.Text("LabelHeureUTCCGA"), LongTimeText(GpsTimeOfDay(*shown)));
    replayed.push_back(name);
  }
  // The receivers of several systems, which send no $GP position at all.
  for (const char* modern : {"gpsd-ublox-neo-m9n-nmea.log", "gpsd-ublox8-uniqid-monhw.log",
                             "gpsd-beidou-bd.log", "nmeaparser-TrimbleR2SampleData.txt"}) {
    EXPECT_TRUE(std::find(replayed.begin(), replayed.end(), modern) != replayed.end())
        << modern << " gave no time";
  }
  RecordProperty("captures_replayed", static_cast<int>(replayed.size()));
}

}  // namespace
}  // namespace talvik::test
