// Decoding throughput on the receiver captures: every sentence that the
// reader would hand over, decoded by its decoder, as the window's handlers
// do. Items are sentences.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchCaptures.h"
#include "common/Errors.h"
#include "gps/GpsNmea.h"

namespace talvik::bench {
namespace {

const std::vector<TCaptureSentence>& Sentences() {
  static const std::vector<TCaptureSentence> s = LoadCaptureSentences(CapturesDir());
  return s;
}

void Decode(TGpsNmea& link, const TCaptureSentence& s) {
  try {
    switch (s.Kind) {
      case TSentenceKind::GPGGA:
        benchmark::DoNotOptimize(link.DecodeGPGGA(s.Data));
        break;
      case TSentenceKind::GPGSA:
        benchmark::DoNotOptimize(link.DecodeGPGSA(s.Data));
        break;
      case TSentenceKind::GPGSV:
        benchmark::DoNotOptimize(link.DecodeGPGSV(s.Data));
        break;
      case TSentenceKind::GPRMC:
        benchmark::DoNotOptimize(link.DecodeGPRMC(s.Data));
        break;
    }
  } catch (const EConvertError&) {
    // A bad time or date field: the sentence has no effect, as in the program.
  }
}

void BM_DecodeCaptures(benchmark::State& state) {
  const auto& sentences = Sentences();
  if (sentences.empty()) {
    state.SkipWithError(("no receiver captures in " + CapturesDir()).c_str());
    return;
  }
  TGpsNmea link;
  link.SetActif(true);
  for (auto _ : state) {
    for (const auto& s : sentences) Decode(link, s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sentences.size()));
  state.counters["sentences"] = static_cast<double>(sentences.size());
}
BENCHMARK(BM_DecodeCaptures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvik::bench
