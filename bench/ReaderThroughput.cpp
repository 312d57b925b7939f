// Reader throughput: how many lines a second the link's reader takes when
// the line never lets it rest. A writer thread fills a pseudo-terminal with
// the sentence lines of a receiver capture, looped, as fast as the
// terminal takes them; the link (TGpsNmea on a private sysfs tree listing
// the pty as ttyUSB0 = COM33) reads them, and its hand-overs are run and
// decoded on the main thread as the window's handlers decode them. The
// terminal stays full, so the reader never waits for a byte.
//
// The reader's CPU time is the process's less the two other threads' own
// (each reads its thread CPU clock): lines per CPU second of the reader is
// the rate it would take at 100 % of a core; lines per elapsed second is
// what it took here, sharing the machine.
//
//   talvik_bench_reader_throughput CAPTURE SECONDS
// prints
//   reader_throughput seconds=<s> lines=<n> sentences=<n> reader_cpu_s=<s>
//     lines_per_cpu_s=<n> lines_per_s=<n>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchLink.h"
#include "support/PtyPair.h"

namespace {

double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The capture's lines that start with "$", each with CR LF: what a
// receiver sends, without the capture's comments.
std::string SentenceLines(const char* path, std::size_t& lines) {
  std::ifstream in(path, std::ios::binary);
  std::string out;
  lines = 0;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] != '$') continue;
    out += line + "\r\n";
    ++lines;
  }
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace talvik;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CAPTURE SECONDS\n", argv[0]);
    return 2;
  }
  std::size_t linesPerLoop = 0;
  const std::string loop = SentenceLines(argv[1], linesPerLoop);
  const double seconds = std::atof(argv[2]);
  if (loop.empty() || seconds <= 0) {
    std::fprintf(stderr, "no sentence in %s, or no duration\n", argv[1]);
    return 1;
  }

  test::PtyPair pty;
  test::TestDispatcher dispatcher;
  bench::TBenchLink bench(pty.DevicePath(), dispatcher);
  TGpsNmea& link = bench.Link();
  link.SetStopWait(std::chrono::milliseconds(10));
  if (!link.Open()) {
    std::fprintf(stderr, "cannot open %s\n", pty.DevicePath().c_str());
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  const double processCpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double mainCpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  std::atomic<bool> stop{false};
  std::atomic<long long> loopsWritten{0};
  double writerCpu = 0;
  std::thread writer([&] {
    std::size_t at = 0;
    while (!stop) {
      const ssize_t n = ::write(pty.FarFd(), loop.data() + at, loop.size() - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
        if (at == loop.size()) {
          at = 0;
          ++loopsWritten;
        }
        continue;
      }
      pollfd p{pty.FarFd(), POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
    writerCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  });

  const auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    dispatcher.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  }
  stop = true;
  writer.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long long loops = loopsWritten;
  const double mainCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainCpuStart;
  const double processCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart;
  // The writer ran within the measured span only.
  const double readerCpu = processCpu - mainCpu - writerCpu;
  link.Close();
  dispatcher.RunPending();

  const double lines = static_cast<double>(loops) * static_cast<double>(linesPerLoop);
  std::printf(
      "reader_throughput seconds=%.1f lines=%.0f sentences=%lld reader_cpu_s=%.3f "
      "lines_per_cpu_s=%.0f lines_per_s=%.0f\n",
      elapsed, lines, bench.Sentences(), readerCpu, readerCpu > 0 ? lines / readerCpu : 0,
      lines / elapsed);
  return 0;
}
