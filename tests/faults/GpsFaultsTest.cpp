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
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MemoryInUse.h"
#include "gps/GpsNmea.h"
#include "support/GpsFixtures.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::EventNames;
using test::GpsReceiverFixture;
using test::NmeaSentence;
using test::RecordedEvent;
using test::WaitUntil;

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";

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
  std::size_t Written() const { return written_; }

 private:
  void Run(std::stop_token stop) {
    std::size_t at = 0;
    while (!stop.stop_requested()) {
      const ssize_t n = ::write(fd_, pattern_.data() + at, pattern_.size() - at);
      if (n > 0) {
        written_ += static_cast<std::size_t>(n);
        at = (at + static_cast<std::size_t>(n)) % pattern_.size();
        continue;
      }
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }

  int fd_;
  std::string pattern_;
  std::atomic<std::size_t> written_{0};
  std::jthread thread_;
};

// One round of the flood: random bytes of every value, with the bytes that
// matter to framing (LF, CR, "$", "*", NUL, ",") drawn often, then a long
// stretch without any LF, which a reader without a bound on its line would
// keep in memory whole. A known tag would take six given bytes in a row: with
// this seed no line of it passes for a sentence.
std::string BinaryGarbage() {
  constexpr std::size_t kMixed = 8 * 1024;
  constexpr std::size_t kWithoutLineFeed = 512 * 1024;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 7);
  const char framing[] = {'\n', '\r', '$', '*', '\0', ','};
  std::string out;
  while (out.size() < kMixed) {
    out.push_back(pick(random) == 0 ? framing[byte(random) % sizeof framing]
                                    : static_cast<char>(byte(random)));
  }
  while (out.size() < kMixed + kWithoutLineFeed) {
    const int b = byte(random);
    out.push_back(static_cast<char>(b == '\n' ? 0 : b));
  }
  return out;
}

class GpsFaults : public ::testing::Test {
 protected:
  void SetUp() override { rx.Attach(link); }

  bool AwaitSentences(std::size_t count, std::chrono::milliseconds timeout = 3s) {
    return rx.Dispatcher.RunUntil([&] { return rx.Events.Sentences().size() >= count; }, timeout);
  }

  // Plays the user-interface thread for `span`: runs what the reader posts.
  void ServeFor(std::chrono::milliseconds span) {
    rx.Dispatcher.RunUntil([] { return false; }, span);
  }

  // The sentence events so far must be one GGA that decodes to the reference.
  void ExpectOneDecodedGga() {
    const std::vector<RecordedEvent> got = rx.Events.Sentences();
    ASSERT_EQ(EventNames(got), "GGA ");
    EXPECT_EQ(got[0].Data, kGga);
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
  const std::string gga = NmeaSentence(kGga);
  ASSERT_TRUE(rx.Pty.Write(gga.substr(0, gga.size() / 2)));
  // The reader takes the half sentence before the receiver goes away.
  ASSERT_TRUE(WaitUntil([&] { return link.InpBuffer() == 0; }, 2s));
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

  const auto closeStart = Clock::now();
  EXPECT_TRUE(link.Close());
  EXPECT_LT(Clock::now() - closeStart, 1s);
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
  constexpr auto kFlood = 10s;
  constexpr auto kSettled = 2s;
  ASSERT_TRUE(link.Open());
  Streamer flood(rx.Pty.FarFd(), BinaryGarbage());

  // Plays the user-interface thread, draining its queue every 50 ms; from
  // the moment the reader has settled, notes the most memory in use.
  const auto start = Clock::now();
  std::size_t mostPending = 0;
  std::optional<test::MemoryInUse> settled;
  std::size_t mostHeap = 0;
  while (Clock::now() - start < kFlood) {
    std::this_thread::sleep_for(50ms);
    mostPending = std::max(mostPending, rx.Dispatcher.PendingCount());
    rx.Dispatcher.RunPending();
    if (Clock::now() - start < kSettled) continue;
    const test::MemoryInUse now = test::MeasureMemoryInUse();
    if (!settled) settled = now;
    mostHeap = std::max(mostHeap, now.HeapBytes);
  }
  const test::MemoryInUse end = test::MeasureMemoryInUse();
  flood.Stop();

  RecordProperty("flood_bytes", std::to_string(flood.Written()));
  EXPECT_GT(flood.Written(), 3u * BinaryGarbage().size()) << "the flood did not get through";
  EXPECT_EQ(mostPending, 0u) << "garbage was handed over";
  EXPECT_TRUE(rx.Events.Sentences().empty());
  ASSERT_TRUE(settled);
  EXPECT_LE(mostHeap, settled->HeapBytes + 64 * 1024)
      << "heap grew from " << settled->HeapBytes << " to " << mostHeap;
  if (end.ResidentBytes && settled->ResidentBytes) {
    EXPECT_LE(*end.ResidentBytes, *settled->ResidentBytes + 1024 * 1024)
        << "resident memory grew from " << *settled->ResidentBytes << " to " << *end.ResidentBytes;
  }

  // The garbage's last line ends at the first LF; the sentence after it counts.
  ASSERT_TRUE(rx.Pty.Write("\n" + NmeaSentence(kGga), 10s));
  ASSERT_TRUE(AwaitSentences(1, 10s));
  ExpectOneDecodedGga();
}

// Sentences stream in while the link is opened and closed again and again.
// Every hand-over runs either while the link is open (served by the pump
// while closing, or before) or finds the opening gone; none arrives between
// a Stop and the next Start, and none after the last Close.
TEST_F(GpsFaults, SentencesQueuedAtCloseReachOnlyAnOpenLink) {
  struct Row {
    const char* name;
    bool holdBack;  // the pump leaves posted calls queued while closing
  } rows[] = {{"served while closing", false}, {"left queued past the close", true}};
  Streamer stream(rx.Pty.FarFd(), NmeaSentence(kGga) + NmeaSentence(kRmc));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    rx.Pump.HoldBack = r.holdBack;
    rx.Events.Events.clear();
    for (int opening = 0; opening < 2; ++opening) {
      ASSERT_TRUE(link.Open());
      const std::size_t before = rx.Events.Sentences().size();
      ASSERT_TRUE(AwaitSentences(before + 2));
      // Let a few more queue up, unserved, before closing.
      ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 3; }, 2s));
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
  Streamer stream(rx.Pty.FarFd(), NmeaSentence(kGga) + NmeaSentence(kRmc));
  ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 20; }, 5s));
  released.reset();
  stream.Stop();
  EXPECT_GE(rx.Dispatcher.PendingCount(), 20u);
  rx.Dispatcher.RunPending();
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
  EXPECT_EQ(rx.Dispatcher.PendingCount(), 0u);
}

}  // namespace
}  // namespace talvik
