// Our side of the reader-cost figure: the program's link reading a receiver
// on DEVICE (a pseudo-terminal's device side, listed as ttyUSB0 = COM33 in a
// private sysfs tree), at 4800 baud, its hand-overs run on the main thread
// and decoded as the window's handlers decode them. Runs until SIGTERM or
// SIGINT, then closes the link and prints the sentences it decoded:
//   ours_sentences=<n>
//
//   talvik_bench_link DEVICE
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "BenchLink.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

}  // namespace

int main(int argc, char* argv[]) {
  using namespace talvik;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);

  test::TestDispatcher dispatcher;
  bench::TBenchLink bench(argv[1], dispatcher);
  TGpsNmea& link = bench.Link();
  if (!link.Open()) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  while (!stopRequested) {
    dispatcher.RunUntil([] { return stopRequested.load(); }, std::chrono::milliseconds(200));
  }
  link.Close();
  dispatcher.RunPending();
  std::printf("ours_sentences=%lld\n", bench.Sentences());
  return 0;
}
