// The GPS link under a receiver that misbehaves: unplugged in the middle of a
// sentence, a flood of binary garbage, and closing while sentences wait for
// the user-interface thread.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gps/GpsNmea.h"
#include "gps/GpsThread.h"
#include "support/GpsFixtures.h"
#include "support/MemoryInUse.h"
#include "support/ReferenceSentences.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::EventNames;
using test::GpsReceiverFixture;
using test::kPatience;
using test::NmeaSentence;
using test::RecordedEvent;
using test::WaitUntil;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Writes `pattern` over and over on the receiver's side of the pty, as fast
// as the line takes it, until stopped. Never blocks: the descriptor is
// non-blocking and a full line is waited for in short polls.
class Streamer {
 public:
  Streamer(int fd, std::string pattern) : fd_(fd), pattern_(std::move(pattern)) {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  void Stop() { thread_ = {}; }  // requests the stop and joins

 private:
  void Run(std::stop_token stop) {
    std::size_t at = 0;
    while (!stop.stop_requested()) {
      const ssize_t n = ::write(fd_, pattern_.data() + at, pattern_.size() - at);
      if (n > 0) {
        at = (at + static_cast<std::size_t>(n)) % pattern_.size();
        continue;
      }
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }

  int fd_;
  std::string pattern_;
  std::jthread thread_;
};

// Random bytes of every value, with the bytes that matter to framing (LF,
// CR, "$", "*", NUL, ",") drawn often: many short "lines". A known tag would
// take six given bytes in a row: with this seed no line of it passes for a
// sentence.
std::string MixedGarbage(std::uint32_t seed) {
  constexpr std::size_t kSize = 8 * 1024;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 7);
  const char framing[] = {'\n', '\r', '$', '*', '\0', ','};
  std::string out;
  while (out.size() < kSize) {
    out.push_back(pick(random) == 0 ? framing[byte(random) % sizeof framing]
                                    : static_cast<char>(byte(random)));
  }
  return out;
}

// A long stretch of random bytes without any LF or "$" (either would start
// a new line), which a reader without a bound on its line would keep in
// memory whole.
std::string GarbageWithoutLineFeed(std::size_t size) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out(size, '\0');
  for (char& c : out) {
    const int b = byte(random);
    c = static_cast<char>(b == '\n' || b == '$' ? 0 : b);
  }
  return out;
}

class GpsFaults : public ::testing::Test {
 protected:
  void SetUp() override { rx.Attach(link); }

  bool AwaitSentences(std::size_t count) {
    return rx.Dispatcher.RunUntil([&] { return rx.Events.Sentences().size() >= count; }, kPatience);
  }

  // What a flood left behind while it was fed.
  struct FloodSeen {
    std::size_t MostPending = 0;  // hand-overs waiting at once
    std::size_t MostHeap = 0;     // bytes of heap in use
  };

  // Writes `bytes` on the receiver's side, whatever time the reader takes
  // (within a deadline no machine comes near), while this thread plays the
  // user-interface thread every 20 ms and notes what is pending and the
  // heap in use. True once the reader has taken every byte.
  bool Feed(const std::string& bytes, FloodSeen& seen) {
    constexpr auto kDeadline = std::chrono::minutes(2);
    std::atomic<bool> written = false;
    std::atomic<bool> writing = true;
    std::jthread writer([&] {
      written = rx.Pty.Write(bytes, kDeadline);
      writing = false;
    });
    const auto giveUp = Clock::now() + kDeadline;
    int idleInARow = 0;  // samples with the writer done and nothing to read
    while (idleInARow < 2 && Clock::now() < giveUp) {
      std::this_thread::sleep_for(20ms);
      seen.MostPending = std::max(seen.MostPending, rx.Dispatcher.PendingCount());
      rx.Dispatcher.RunPending();
      seen.MostHeap = std::max(seen.MostHeap, test::MeasureMemoryInUse().HeapBytes);
      idleInARow = !writing && link.InpBuffer() == 0 ? idleInARow + 1 : 0;
    }
    writer.join();
    return written && idleInARow >= 2;
  }

  // Plays the user-interface thread for `span`: runs what the reader posts.
  void ServeFor(std::chrono::milliseconds span) {
    rx.Dispatcher.RunUntil([] { return false; }, span);
  }

  // The sentence events so far must be one GGA that decodes to the reference.
  void ExpectOneDecodedGga() {
    const std::vector<RecordedEvent> got = rx.Events.Sentences();
    ASSERT_EQ(EventNames(got), "GGA ");
    EXPECT_EQ(got[0].Data, test::kReferenceGga);
    const TGPGGA gga = link.DecodeGPGGA(got[0].Data);
    EXPECT_TRUE(gga.Decoding);
    EXPECT_NEAR(gga.UTCtimeOfPositionFix * 86400, 12 * 3600 + 35 * 60 + 19, 1e-3);
    EXPECT_NEAR(gga.Latitude, 48 + 7.038 / 60, 1e-9);
    EXPECT_EQ(gga.NumberOfSatellitesInUse, 8);
  }

  GpsReceiverFixture rx;
  TGpsNmea link;
};

TEST_F(GpsFaults, AReceiverUnpluggedMidSentenceRaisesNothingAndTheNextOpeningDecodes) {
  ASSERT_TRUE(link.Open());
  const std::string gga = NmeaSentence(test::kReferenceGga);
  ASSERT_TRUE(rx.Pty.Write(gga.substr(0, gga.size() / 2)));
  // The reader takes the half sentence before the receiver goes away.
  ASSERT_TRUE(WaitUntil([&] { return link.InpBuffer() == 0; }, kPatience));
  rx.Pty.CloseFar();

  // Only the reader runs while the test thread waits for hand-overs: the
  // process's CPU time is the reader's.
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = Clock::now();
  ServeFor(1500ms);
  const double share = (ProcessCpuSeconds() - cpuBefore) /
                       std::chrono::duration<double>(Clock::now() - wallBefore).count();
  EXPECT_LT(share, 0.05) << "the reader used " << 100 * share << " % of one core";
  EXPECT_TRUE(rx.Events.Sentences().empty()) << "the half sentence raised an event";
  EXPECT_TRUE(link.Actif());

  // Closing does not wait on the dead line: the short stop wait and the
  // reader's last pause, not seconds.
  const auto closeStart = Clock::now();
  EXPECT_TRUE(link.Close());
  EXPECT_LT(Clock::now() - closeStart, 5s);
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");

  // The receiver is plugged in again: a new device behind the same port.
  test::PtyPair replugged;
  rx.Sysfs.LinkDeviceNode("ttyUSB0", replugged.DevicePath());
  rx.Events.Events.clear();
  ASSERT_TRUE(link.Open());
  ASSERT_TRUE(replugged.Write(gga));
  ASSERT_TRUE(AwaitSentences(1));
  ExpectOneDecodedGga();
  EXPECT_TRUE(link.Close());
}

TEST_F(GpsFaults, AFloodOfBinaryGarbageKeepsMemoryFlatQueuesNothingAndTheNextSentenceDecodes) {
  constexpr std::size_t kWithoutLineFeed = 256 * 1024;
  // Made before the yardstick is taken, so that the test's own copy of the
  // flood does not count as the reader's.
  const std::string flooding = GarbageWithoutLineFeed(kWithoutLineFeed) + MixedGarbage(2);
  ASSERT_TRUE(link.Open());

  // The reader settles on short garbage lines first (buffers, the first
  // hand-over attempts); what it holds then is the yardstick.
  FloodSeen warmUp;
  ASSERT_TRUE(Feed(MixedGarbage(1), warmUp));
  const test::MemoryInUse settled = test::MeasureMemoryInUse();

  FloodSeen flood;
  ASSERT_TRUE(Feed(flooding, flood));
  const test::MemoryInUse end = test::MeasureMemoryInUse();

  // Garbage is never handed over; the search for the receiver's speed,
  // which moves on every two seconds of it, may have one report waiting.
  EXPECT_LE(std::max(warmUp.MostPending, flood.MostPending), 1u) << "garbage was handed over";
  EXPECT_TRUE(rx.Events.Sentences().empty());
  EXPECT_LE(flood.MostHeap, settled.HeapBytes + 64 * 1024)
      << "heap grew from " << settled.HeapBytes << " to " << flood.MostHeap;
  if (end.ResidentBytes && settled.ResidentBytes) {
    EXPECT_LE(*end.ResidentBytes, *settled.ResidentBytes + 1024 * 1024)
        << "resident memory grew from " << *settled.ResidentBytes << " to " << *end.ResidentBytes;
  }

  // The garbage's last line ends at the first LF; the sentence after it counts.
  ASSERT_TRUE(rx.Pty.Write("\n" + NmeaSentence(test::kReferenceGga), kPatience));
  ASSERT_TRUE(AwaitSentences(1));
  ExpectOneDecodedGga();
}

// Sentences stream in while the link is opened and closed again and again.
// Every hand-over runs either while the link is open (served by the pump
// while closing, or before) or finds the opening gone; none arrives between
// a Stop and the next Start, and none after the last Close.
// A receiver that floods the line with right sentences while the
// user-interface thread is held up: the sentences waiting for it stay
// bounded, and once it runs again the next sentence comes through.
TEST_F(GpsFaults, AFloodOfSentencesTheWindowCannotServeStaysBounded) {
  ASSERT_TRUE(link.Open());
  std::string flood;
  for (int i = 0; i < 20'000; ++i) flood += NmeaSentence("$GPGSV,1,1," + std::to_string(i % 100));
  ASSERT_TRUE(rx.Pty.Write(flood, std::chrono::minutes(1)));
  ASSERT_TRUE(WaitUntil([&] { return link.InpBuffer() == 0; }, kPatience)) << "the reader stopped";
  std::this_thread::sleep_for(100ms);  // the reader's last lines
  // Besides the sentences, the receiver's status (now receiving) may wait:
  // a report of each change, never dropped.
  EXPECT_LE(rx.Dispatcher.PendingCount(), kGpsMaxPendingHandOvers + 1);
  EXPECT_GT(rx.Dispatcher.PendingCount(), kGpsMaxPendingHandOvers / 2);
  rx.Dispatcher.RunPending();
  rx.Events.Events.clear();
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga)));
  ASSERT_TRUE(AwaitSentences(1));
  ExpectOneDecodedGga();
}

TEST_F(GpsFaults, SentencesQueuedAtCloseReachOnlyAnOpenLink) {
  struct Row {
    const char* name;
    bool holdBack;  // the pump leaves posted calls queued while closing
  } rows[] = {{"served while closing", false}, {"left queued past the close", true}};
  Streamer stream(rx.Pty.FarFd(),
                  NmeaSentence(test::kReferenceGga) + NmeaSentence(test::kReferenceRmc));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    rx.Pump.HoldBack = r.holdBack;
    rx.Events.Events.clear();
    for (int opening = 0; opening < 2; ++opening) {
      ASSERT_TRUE(link.Open());
      const std::size_t before = rx.Events.Sentences().size();
      ASSERT_TRUE(AwaitSentences(before + 2));
      // Let a few more queue up, unserved, before closing.
      ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 3; }, kPatience));
      const std::size_t queued = rx.Dispatcher.PendingCount();
      const std::size_t served = rx.Events.Sentences().size();
      ASSERT_TRUE(link.Close());
      const std::size_t atClose = rx.Events.Sentences().size();
      if (r.holdBack) {
        EXPECT_EQ(atClose, served);
      } else {
        EXPECT_GE(atClose, served + queued) << "queued sentences were not served while closing";
      }
      rx.Dispatcher.RunPending();
      EXPECT_EQ(rx.Events.Sentences().size(), atClose) << "a sentence came after the close";
    }
    bool open = false;
    for (const RecordedEvent& e : rx.Events.Events) {
      if (e.Name == "Start") {
        EXPECT_FALSE(open);
        open = true;
      } else if (e.Name == "Stop") {
        EXPECT_TRUE(open);
        open = false;
      } else {
        EXPECT_TRUE(open) << e.Name << " raised on a closed link";
        EXPECT_TRUE(e.ActifThen) << e.Name << " raised while the link was not active";
      }
    }
    EXPECT_FALSE(open);
  }
}

// A link released with hand-overs still queued: they run later and touch
// nothing of it (AddressSanitizer would see a use after free).
TEST_F(GpsFaults, HandOversQueuedPastTheLinksReleaseRunHarmlessly) {
  rx.Pump.HoldBack = true;
  auto released = std::make_unique<TGpsNmea>();
  rx.Attach(*released);
  ASSERT_TRUE(released->Open());
  Streamer stream(rx.Pty.FarFd(),
                  NmeaSentence(test::kReferenceGga) + NmeaSentence(test::kReferenceRmc));
  ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 20; }, kPatience));
  released.reset();
  stream.Stop();
  EXPECT_GE(rx.Dispatcher.PendingCount(), 20u);
  rx.Dispatcher.RunPending();
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
  EXPECT_EQ(rx.Dispatcher.PendingCount(), 0u);
}

}  // namespace
}  // namespace talvik
