#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ReferenceSentences.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Resident memory of this process, in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

// Writes a fixed volume of binary garbage on the receiver's side, as fast
// as the terminal takes it: random bytes (LFs among them, so short "lines")
// and runs without any LF (over-long lines), in turn, 4 KiB at a time. The
// far side is non-blocking: the writer waits for room with poll and never
// hangs.
class GarbageWriter {
 public:
  static constexpr std::size_t kChunks = 128;  // 512 KiB
  static constexpr std::size_t kChunkSize = 4096;

  explicit GarbageWriter(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~GarbageWriter() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Done() const { return done_; }
  std::uint64_t Written() const { return written_; }

 private:
  void Run() {
    std::mt19937 random(8);
    std::vector<char> chunk(kChunkSize);
    for (std::size_t round = 0; round < kChunks && !stop_; ++round) {
      if (round % 2 == 0) {
        for (char& c : chunk) c = static_cast<char>(random());
      } else {
        for (char& c : chunk) c = static_cast<char>(0x80 | (random() & 0x7F));
      }
      std::size_t done = 0;
      while (done < chunk.size() && !stop_) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
          written_ += static_cast<std::uint64_t>(n);
        }
      }
    }
    done_ = true;
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> written_{0};
  std::thread thread_;
};

// Half a megabyte of garbage at full speed into the open link with the
// window shown: the user-interface thread keeps answering (a call posted to
// it every 10 ms runs soon), the process does not grow, and the first good
// sentence written after the flood shows on the page.
TEST(GarbageFloodTest, WindowAnswersMemoryStaysFlatAndTheNextSentenceShows) {
  GpsPageFixture f;
  f.Create().show();
  f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  ASSERT_TRUE(f.Handle({}));

  QObject probeTarget;
  std::vector<double> delays;
  QElapsedTimer clock;
  clock.start();
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 posted = clock.nsecsElapsed();
    QMetaObject::invokeMethod(
        &probeTarget, [&, posted] { delays.push_back((clock.nsecsElapsed() - posted) / 1e6); },
        Qt::QueuedConnection);
  });

  // Until the whole volume is written and read, within a deadline no
  // machine comes near.
  long rssAfterWarmUp = 0;
  QEventLoop loop;
  GarbageWriter writer(f.Rx.Pty.FarFd());
  QTimer::singleShot(1000, [&] { rssAfterWarmUp = ResidentKiB(); });
  QTimer drained;
  drained.setInterval(50);
  QObject::connect(&drained, &QTimer::timeout, [&] {
    if (writer.Done() && GpsNmea->InpBuffer() == 0 && rssAfterWarmUp != 0) loop.quit();
  });
  QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
  probe.start();
  drained.start();
  loop.exec();
  probe.stop();
  const bool allWritten = writer.Done();
  writer.Stop();
  const long rssAtEnd = ResidentKiB();

  EXPECT_TRUE(allWritten) << writer.Written() << " bytes written in two minutes";
  ASSERT_GT(delays.size(), 50u);
  std::sort(delays.begin(), delays.end());
  const double p99 = delays[delays.size() * 99 / 100];
  const double worst = delays.back();
  std::printf(
      "flood: %.1f MiB written, %zu probes, UI round-trip p99 %.2f ms, worst %.2f ms, "
      "RSS %ld -> %ld KiB\n",
      static_cast<double>(writer.Written()) / (1 << 20), delays.size(), p99, worst, rssAfterWarmUp,
      rssAtEnd);
  // A user-interface thread that the garbage reached (hand-overs, reads)
  // would fall seconds behind; one that a busy machine merely slows does
  // not.
  EXPECT_LT(p99, 250.0);
  EXPECT_LT(worst, 2000.0);
  // ASan keeps freed memory in quarantine by design: no measure of growth.
  if (!kAddressSanitizer) {
    EXPECT_LT(rssAtEnd - rssAfterWarmUp, 4 * 1024);
  }

  // The flood stopped anywhere, in the middle of a "line": the next good
  // sentence is the first one the page shows.
  EXPECT_TRUE(f.Handle({kReferenceGga}));
  EXPECT_EQ(f.Text("LabelLatGA"), QString::fromUtf8("48.117300° N"));
}

}  // namespace
}  // namespace talvik::test
