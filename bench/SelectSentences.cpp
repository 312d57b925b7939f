// Prints the lines that the decoding benchmark decodes, with their checksums
// and CR LF, so that another decoder can be timed on the same input.
//   talvik_bench_sentences [CAPTURES DIR] > sentences.nmea
#include <cstdio>

#include "BenchCaptures.h"

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : talvik::bench::CapturesDir();
  const auto sentences = talvik::bench::LoadCaptureSentences(dir);
  if (sentences.empty()) {
    std::fprintf(stderr, "no sentence in %s\n", dir.c_str());
    return 1;
  }
  for (const auto& s : sentences) std::printf("%s\r\n", s.Line.c_str());
  return 0;
}
