#include "BenchCaptures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace talvik::bench {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reader's rule: the XOR of the bytes from the second up to the first
// "*" found from the third on, as two hexadecimal digits after it.
bool ChecksumOk(std::string_view s) {
  const std::size_t star = s.find('*', 2);
  if (star == std::string_view::npos || star + 2 >= s.size()) return false;
  unsigned x = 0;
  for (std::size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
  const int high = Hex(s[star + 1]);
  const int low = Hex(s[star + 2]);
  return high >= 0 && low >= 0 && static_cast<unsigned>(high << 4 | low) == x;
}

struct TTag {
  std::string_view Text;
  TSentenceKind Kind;
};

constexpr TTag kTags[] = {{"$GPGGA", TSentenceKind::GPGGA},
                          {"$GPGSA", TSentenceKind::GPGSA},
                          {"$GPGSV", TSentenceKind::GPGSV},
                          {"$GPRMC", TSentenceKind::GPRMC}};

const TTag* FindTag(std::string_view s) {
  for (const TTag& tag : kTags) {
    if (s.starts_with(tag.Text)) return &tag;
  }
  return nullptr;
}

}  // namespace

std::string CapturesDir() {
  const char* env = std::getenv("TALVIK_NMEA_DIR");
  return env != nullptr && *env != '\0' ? env : TALVIK_NMEA_DIR;
}

std::vector<TCaptureSentence> LoadCaptureSentences(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".log" || ext == ".txt")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  std::vector<TCaptureSentence> out;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const TTag* tag = FindTag(line);
      if (tag == nullptr || !ChecksumOk(line)) continue;
      out.push_back({line, line.substr(0, line.find('*')), tag->Kind});
    }
  }
  return out;
}

}  // namespace talvik::bench
