// Decoding throughput on the receiver captures: every sentence that the
// reader would hand over, decoded by its decoder, as the window's handlers
// do; and the same with the reader's framing in front, fed the captures' raw
// bytes one at a time. Items are sentences handed over.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "BenchCaptures.h"
#include "common/Errors.h"
#include "gps/NmeaDecoders.h"
#include "gps/NmeaFraming.h"

namespace talvik::bench {
namespace {

const std::vector<TCaptureSentence>& Sentences() {
  static const std::vector<TCaptureSentence> s = LoadCaptureSentences(CapturesDir());
  return s;
}

const std::string& Bytes() {
  static const std::string b = LoadCaptureBytes(CapturesDir());
  return b;
}

void Decode(TNmeaSentence kind, std::string_view data) {
  try {
    switch (kind) {
      case TNmeaSentence::GPGGA:
        benchmark::DoNotOptimize(DecodeGga(data));
        break;
      case TNmeaSentence::GPGSA:
        benchmark::DoNotOptimize(DecodeGsa(data));
        break;
      case TNmeaSentence::GPGSV:
        benchmark::DoNotOptimize(DecodeGsv(data));
        break;
      case TNmeaSentence::GPRMC:
        benchmark::DoNotOptimize(DecodeRmc(data));
        break;
      case TNmeaSentence::None:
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
  for (auto _ : state) {
    for (const auto& s : sentences) Decode(s.Kind, s.Data);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sentences.size()));
  state.counters["sentences"] = static_cast<double>(sentences.size());
}
BENCHMARK(BM_DecodeCaptures)->Unit(benchmark::kMillisecond);

// The reader's whole path but the port: each byte to the line collector as
// one read brings it, each line to the framing, each frame handed over to its
// decoder. Lines the reader drops (bad checksum, other tags, binary frames,
// comments of the captures) cost their framing and nothing else.
void BM_FrameAndDecodeCaptures(benchmark::State& state) {
  const std::string& bytes = Bytes();
  if (bytes.empty()) {
    state.SkipWithError(("no receiver captures in " + CapturesDir()).c_str());
    return;
  }
  std::int64_t frames = 0;
  for (auto _ : state) {
    TNmeaLineCollector collector;
    for (const char c : bytes) {
      const std::optional<std::string> line = collector.Add(static_cast<std::uint8_t>(c));
      if (!line) continue;
      const TNmeaFrame frame = FrameNmeaLine(*line);
      if (frame.Kind == TNmeaSentence::None) continue;
      ++frames;
      Decode(frame.Kind, frame.Data);
    }
  }
  state.SetItemsProcessed(frames);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["sentences"] = static_cast<double>(frames / state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_FrameAndDecodeCaptures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvik::bench
