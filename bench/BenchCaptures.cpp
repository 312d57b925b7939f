/*
 * Loads receiver captures for the benchmarks, either as framed sentences or as raw bytes. Both
 * loaders walk the same sorted file list, so their contents come in the same order.
 */
#include "BenchCaptures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace talvik::bench {
namespace {

// The captures of `dir` (*.log, *.txt), in file name order.
std::vector<std::filesystem::path> CaptureFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  // With `ec`, a folder that can't be opened gives an empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".log" || ext == ".txt")) files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string CapturesDir() {
  const char* env = std::getenv("TALVIK_NMEA_DIR");
  // A variable set to an empty string counts as unset.
  return env != nullptr && *env != '\0' ? env : TALVIK_NMEA_DIR;
}

std::vector<TCaptureSentence> LoadCaptureSentences(const std::string& dir) {
  std::vector<TCaptureSentence> out;
  for (const auto& path : CaptureFiles(dir)) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // getline removes only the LF, so a CR LF ending still leaves its CR here.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The reader's own rule: right checksum and one of the four tags.
      TNmeaFrame frame = FrameNmeaLine(line);
      // `line` is copied because getline reuses it; the frame is done with, so its data moves.
      if (frame.Kind != TNmeaSentence::None)
        out.push_back({line, std::move(frame.Data), frame.Kind});
    }
  }
  return out;
}

std::string LoadCaptureBytes(const std::string& dir) {
  std::string bytes;
  for (const auto& path : CaptureFiles(dir)) {
    std::ifstream in(path, std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

}  // namespace talvik::bench
