#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "gps/GpsNmea.h"
#include "serial/SerialPort.h"
#include "support/ChildProcess.h"
#include "support/GpsFixtures.h"
#include "support/ReferenceSentences.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::EventNames;
using test::GpsReceiverFixture;
using test::kPatience;
using test::NmeaSentence;
using test::RecordedEvent;
using test::WaitUntil;

// Opens the device in a child process that runs as an unprivileged user
// (nobody when the test runs as root), as another program holding the port
// would. 0 when the open succeeds, its errno otherwise.
int OpenAsAnotherUser(const std::string& device) {
  return test::ExitStatusInChild([&] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return 255;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? 0 : errno;
  });
}

class GpsLink : public ::testing::Test {
 protected:
  void SetUp() override { rx.Attach(link); }

  // Runs the test thread's posted calls until `count` sentence events came.
  bool AwaitSentences(std::size_t count) {
    return rx.Dispatcher.RunUntil([&] { return rx.Events.Sentences().size() >= count; }, kPatience);
  }

  GpsReceiverFixture rx;
  TGpsNmea link;
};

TEST_F(GpsLink, OpenRaisesStartedBeforeTheLinkIsActiveAndTheReaderExists) {
  const std::size_t threadsBefore = test::ThreadCount();
  int pumpCallsAtStart = -1;
  std::size_t threadsAtStart = 0;
  link.SetOnGpsStart([&](TGpsNmea& sender, const std::string& data) {
    rx.Events.Events.push_back({"Start", data, sender.Actif(), std::this_thread::get_id()});
    pumpCallsAtStart = rx.Pump.Calls;
    threadsAtStart = test::ThreadCount();
  });
  ASSERT_TRUE(link.Open());
  EXPECT_TRUE(link.Actif());
  ASSERT_EQ(rx.Events.Events.size(), 1u);
  EXPECT_EQ(rx.Events.Events[0].Data, "Started");
  EXPECT_FALSE(rx.Events.Events[0].ActifThen);
  EXPECT_EQ(pumpCallsAtStart, 1) << "pending events processed first";
  EXPECT_EQ(threadsAtStart, threadsBefore) << "no reader yet";
  EXPECT_GT(test::ThreadCount(), threadsBefore);
  EXPECT_TRUE(rx.Dialogs.Shown.empty());
}

TEST_F(GpsLink, SentencesArriveOnTheUiThreadInOrderCutBeforeTheChecksum) {
  ASSERT_TRUE(link.Open());
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga) + NmeaSentence("$GNVTG,,T,,M") +
                           NmeaSentence(test::kReferenceGsa) + test::kReferenceGsv + "*00\r\n" +
                           NmeaSentence(test::kReferenceGsv) + "garbage\r\n\r\n" +
                           NmeaSentence("$PGRME,15.0,M") + NmeaSentence(test::kReferenceRmc)));
  ASSERT_TRUE(AwaitSentences(4));
  const std::vector<RecordedEvent> got = rx.Events.Sentences();
  ASSERT_EQ(EventNames(got), "GGA GSA GSV RMC ");
  const std::string expected[] = {test::kReferenceGga, test::kReferenceGsa, test::kReferenceGsv,
                                  test::kReferenceRmc};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(got[i].Name);
    EXPECT_EQ(got[i].Data, expected[i]);
    EXPECT_EQ(got[i].Thread, std::this_thread::get_id());
    EXPECT_TRUE(got[i].ActifThen);
  }
}

// Each sentence carries the instant its "$" came from the port, by both
// clocks: not when its last byte came, nor when it was handed over.
TEST_F(GpsLink, EachSentenceCarriesTheArrivalOfItsFirstByte) {
  ASSERT_TRUE(link.Open());
  const std::string gga = NmeaSentence(test::kReferenceGga);
  const std::string rmc = NmeaSentence(test::kReferenceRmc);
  // Each sentence in two writes, far enough apart that no stamp of the
  // second part can pass for one of the first.
  struct TWrite {
    std::chrono::steady_clock::time_point steady;
    std::chrono::system_clock::time_point system;
  };
  std::vector<TWrite> writes;
  for (const std::string& part :
       {gga.substr(0, 10), gga.substr(10) + rmc.substr(0, 1), rmc.substr(1)}) {
    writes.push_back({std::chrono::steady_clock::now(), std::chrono::system_clock::now()});
    ASSERT_TRUE(rx.Pty.Write(part));
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(AwaitSentences(2));
  const std::vector<RecordedEvent> got = rx.Events.Sentences();
  ASSERT_EQ(EventNames(got), "GGA RMC ");
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(got[i].Name);
    EXPECT_GE(got[i].ArrivedSteady, writes[i].steady);
    EXPECT_LT(got[i].ArrivedSteady, writes[i + 1].steady) << "stamped at a later byte";
    EXPECT_GE(got[i].ArrivedSystem, writes[i].system);
    EXPECT_LT(got[i].ArrivedSystem, writes[i + 1].system) << "stamped at a later byte";
  }
  EXPECT_EQ(link.RaisedSentence().ArrivedSteady, std::chrono::steady_clock::time_point{})
      << "outside an event, no sentence";
}

// Threads the process keeps once it has started one (a sanitizer's helper).
void StartAndEndAThread() {
  std::thread([] {}).join();
}

TEST_F(GpsLink, CloseRaisesStoppedAndReleasesEverything) {
  StartAndEndAThread();
  const std::size_t fds = test::OpenFdCount();
  const std::size_t threads = test::ThreadCount();
  ASSERT_TRUE(link.Open());
  EXPECT_GE(link.InpBuffer(), 0);
  EXPECT_GE(link.OutBuffer(), 0);

  EXPECT_TRUE(link.Close());
  EXPECT_FALSE(link.Actif());
  ASSERT_EQ(EventNames(rx.Events.Events), "Start Stop ");
  EXPECT_EQ(rx.Events.Events[1].Data, "Stopped");
  EXPECT_EQ(test::OpenFdCount(), fds);
  EXPECT_EQ(test::ThreadCount(), threads);
  EXPECT_NE(OpenSerialPort(rx.Pty.DevicePath()), nullptr) << "the port is free again";

  EXPECT_FALSE(link.Close());
  EXPECT_EQ(rx.Events.Events.size(), 2u) << "no second Stopped";
  EXPECT_EQ(link.InpBuffer(), -1);
  EXPECT_EQ(link.OutBuffer(), -1);
  EXPECT_FALSE(link.Send("AB"));
}

TEST_F(GpsLink, OpenOnAnOpenLinkFailsAndLeavesTheReaderRunning) {
  ASSERT_TRUE(link.Open());
  EXPECT_FALSE(link.Open());
  EXPECT_TRUE(link.Actif());
  EXPECT_EQ(EventNames(rx.Events.Events), "Start ");
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga)));
  EXPECT_TRUE(AwaitSentences(1));
}

TEST_F(GpsLink, SendWritesOneBytePerCharacter) {
  ASSERT_TRUE(link.Open());
  EXPECT_TRUE(link.Send("AB"));
  EXPECT_EQ(rx.Pty.Read(2, kPatience), (std::vector<std::uint8_t>{0x41, 0x42}));
  EXPECT_TRUE(link.Send("\x80\xff"));
  EXPECT_EQ(rx.Pty.Read(2, kPatience), (std::vector<std::uint8_t>{0x80, 0xff}));
}

// A line that takes nothing (its output stopped, as a receiver's flow
// control would): Send gives up after its time-out, 2 ms a byte and 100 ms,
// and says it failed.
TEST_F(GpsLink, SendToALineThatTakesNothingFailsAfterItsTimeOut) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(link.Open());
  ASSERT_EQ(::tcflow(rx.Pty.DeviceFd(), TCOOFF), 0);
  const std::string text(200, 'x');
  constexpr auto kTimeOut = 2ms * 200 + 100ms;
  auto send = std::async(std::launch::async, [&] {
    const auto start = Clock::now();
    const bool sent = link.Send(text);
    return std::make_pair(sent, Clock::now() - start);
  });
  // A Send still blocked past a wait no machine needs fails the test; the
  // line then starts again, so that the Send ends and the test with it.
  if (send.wait_for(kTimeOut + kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "Send was still blocked " << (kTimeOut + kPatience).count() << " ms on";
  }
  ASSERT_EQ(::tcflow(rx.Pty.DeviceFd(), TCOON), 0);
  const auto [sent, took] = send.get();
  EXPECT_FALSE(sent);
  EXPECT_GE(took, kTimeOut);
}

TEST_F(GpsLink, AnUnavailablePortAsksRetryOrCancel) {
  const std::string warning34 = " Le port COM34 pour le GPS est indisponible ";
  struct Row {
    const char* name;
    std::uint16_t port;
    std::vector<TDialogAnswer> answers;
    int appearsOnShow;  // the port's device appears while this dialog shows
    bool opens;
    std::size_t shown;
  } rows[] = {
      {"unknown port, Cancel", 34, {TDialogAnswer::Cancel}, 0, false, 1},
      {"unknown port, closed box", 34, {TDialogAnswer::Close}, 0, false, 1},
      {"Retry tries again", 34, {TDialogAnswer::Retry, TDialogAnswer::Cancel}, 0, false, 2},
      {"Retry finds the port", 34, {TDialogAnswer::Retry, TDialogAnswer::Retry}, 2, true, 2},
      {"port 0 asks nothing", 0, {}, 0, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GpsReceiverFixture fx;
    test::PtyPair second;
    fx.Dialogs = test::ScriptedDialogs(r.answers);
    fx.Dialogs.OnShow = [&](int shown) {
      if (shown != r.appearsOnShow) return;
      fx.Sysfs.AddUsbSerial("ttyUSB1", "1-3", "pl2303", "188:1", "", "");
      fx.Sysfs.LinkDeviceNode("ttyUSB1", second.DevicePath());
    };
    TGpsNmea l;
    fx.Attach(l);
    l.SetPort(r.port);
    EXPECT_EQ(l.Open(), r.opens);
    EXPECT_EQ(l.Actif(), r.opens);
    ASSERT_EQ(fx.Dialogs.Shown.size(), r.shown);
    for (const std::string& text : fx.Dialogs.Shown) EXPECT_EQ(text, warning34);
    EXPECT_EQ(EventNames(fx.Events.Events), r.opens ? "Start " : "");
  }
}

TEST_F(GpsLink, WithoutDialogsAnUnavailablePortIsCancelled) {
  TGpsPlatform platform = rx.Platform();
  platform.Dialogs = nullptr;
  link.SetPlatform(platform);
  link.SetPort(34);
  EXPECT_FALSE(link.Open());
}

TEST_F(GpsLink, APortHeldByAnotherOpenerIsUnavailable) {
  int holder = ::open(rx.Pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(link.Open());
  EXPECT_EQ(rx.Dialogs.Shown,
            std::vector<std::string>{" Le port COM33 pour le GPS est indisponible "});
  ::close(holder);
}

TEST_F(GpsLink, ARefusedSettingFailsSilentlyAndFreesThePort) {
  link.SetBauds(12345);
  EXPECT_FALSE(link.Open());
  EXPECT_FALSE(link.Actif());
  EXPECT_TRUE(rx.Dialogs.Shown.empty());
  EXPECT_TRUE(rx.Events.Events.empty());
  EXPECT_NE(OpenSerialPort(rx.Pty.DevicePath()), nullptr);
}

TEST_F(GpsLink, ErrorsOfHandlersAreDiscarded) {
  link.SetOnGpsStart([](TGpsNmea&, const std::string&) { throw std::runtime_error("start"); });
  link.SetOnGpsStop([](TGpsNmea&, const std::string&) { throw 42; });
  link.SetOnGPGGA([](TGpsNmea&, const std::string&) { throw std::runtime_error("gga"); });
  ASSERT_TRUE(link.Open());
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga) + NmeaSentence(test::kReferenceRmc)));
  ASSERT_TRUE(AwaitSentences(1));
  EXPECT_EQ(EventNames(rx.Events.Sentences()), "RMC ");
  EXPECT_TRUE(link.Close());
}

TEST_F(GpsLink, AHandOverRunAfterCloseFindsTheLinkClosed) {
  rx.Pump.HoldBack = true;  // the pump leaves posted calls queued
  ASSERT_TRUE(link.Open());
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga)));
  ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 1; }, kPatience));
  ASSERT_TRUE(link.Close());
  rx.Dispatcher.RunPending();
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
}

TEST_F(GpsLink, AHandOverRunAfterTheLinkIsGoneDoesNothing) {
  rx.Pump.HoldBack = true;
  auto gone = std::make_unique<TGpsNmea>();
  rx.Attach(*gone);
  ASSERT_TRUE(gone->Open());
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga) + NmeaSentence(test::kReferenceRmc)));
  ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 2; }, kPatience));
  gone.reset();  // closes the open link first
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
  rx.Dispatcher.RunPending();
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
}

TEST_F(GpsLink, PendingSentencesAreServedBeforeThePortCloses) {
  ASSERT_TRUE(link.Open());
  rx.Pump.HoldBack = false;
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga)));
  ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 1; }, kPatience));
  ASSERT_TRUE(link.Close());
  EXPECT_EQ(EventNames(rx.Events.Events), "Start GGA Stop ");
  EXPECT_TRUE(rx.Events.Events[1].ActifThen);
}

TEST_F(GpsLink, ACloseRunWhileClosingServesPendingEventsIsHarmless) {
  link.SetOnGPGGA([&](TGpsNmea& sender, const std::string& data) {
    rx.Events.Events.push_back({"GGA", data, sender.Actif(), std::this_thread::get_id()});
    // The closing in progress ends the link itself.
    EXPECT_FALSE(sender.Close());
  });
  ASSERT_TRUE(link.Open());
  ASSERT_TRUE(rx.Pty.Write(NmeaSentence(test::kReferenceGga)));
  ASSERT_TRUE(WaitUntil([&] { return rx.Dispatcher.PendingCount() >= 1; }, kPatience));
  link.Close();
  EXPECT_FALSE(link.Actif());
  EXPECT_EQ(EventNames(rx.Events.Events), "Start GGA Stop ");
  EXPECT_NE(OpenSerialPort(rx.Pty.DevicePath()), nullptr);
}

// Opening and closing let the user interface process its events (and the
// port's warning runs a loop of its own): a command that arrives there, on
// the same link, is refused and changes nothing, and the opening or closing
// in progress ends as it would have without it. Inside, a second opening
// would replace the port the first one is configuring, and a Close and an
// Open inside a closing would leave the outer closing to close the new
// opening's port under its reader.
TEST(GpsLinkReentry, ACommandWhileTheLinkOpensOrClosesIsRefused) {
  enum class During { OpeningPump, Warning, StartEvent, ClosingPump };
  enum class Command { Open, Close };
  struct Row {
    const char* Name;
    During When;
    std::vector<Command> Nested;
  };
  const Row rows[] = {
      {"Open during the opening's pump", During::OpeningPump, {Command::Open}},
      {"Close and Open during the opening's pump",
       During::OpeningPump,
       {Command::Close, Command::Open}},
      {"Open during the port's warning", During::Warning, {Command::Open}},
      {"Close and Open during the port's warning",
       During::Warning,
       {Command::Close, Command::Open}},
      {"Close and Open from the start event", During::StartEvent, {Command::Close, Command::Open}},
      {"Close during the closing's pump", During::ClosingPump, {Command::Close}},
      {"Open during the closing's pump", During::ClosingPump, {Command::Open}},
      {"Close and Open during the closing's pump",
       During::ClosingPump,
       {Command::Close, Command::Open}},
  };
  StartAndEndAThread();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    GpsReceiverFixture fx;
    const std::size_t fds = test::OpenFdCount();
    const std::size_t threads = test::ThreadCount();
    TGpsNmea l;
    fx.Attach(l);
    test::CommandingPump pump(fx.Pump);
    TGpsPlatform platform = fx.Platform();
    platform.Pump = &pump;
    l.SetPlatform(platform);

    int nestedRuns = 0;
    const TGpsLinkState busy =
        r.When == During::ClosingPump ? TGpsLinkState::Closing : TGpsLinkState::Opening;
    auto nested = [&] {
      ++nestedRuns;
      EXPECT_EQ(l.State(), busy);
      const bool actif = l.Actif();
      for (Command c : r.Nested) {
        const bool opening = c == Command::Open;
        EXPECT_FALSE(opening ? l.Open() : l.Close()) << (opening ? "Open" : "Close") << " ran";
        EXPECT_EQ(l.State(), busy);
        EXPECT_EQ(l.Actif(), actif);
      }
    };
    int holder = -1;
    switch (r.When) {
      case During::OpeningPump:
      case During::ClosingPump:
        break;
      case During::StartEvent:
        l.SetOnGpsStart([&](TGpsNmea&, const std::string&) {
          fx.Events.Events.push_back({"Start", "", false, {}});
          nested();
        });
        break;
      case During::Warning:
        // Held by another opener until the warning shows; Retry finds it
        // free.
        holder = ::open(fx.Pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        fx.Dialogs = test::ScriptedDialogs({TDialogAnswer::Retry});
        fx.Dialogs.OnShow = [&](int shown) {
          if (shown != 1) return;
          ::close(holder);
          nested();
        };
        break;
    }

    if (r.When == During::OpeningPump) pump.Next = nested;
    ASSERT_TRUE(l.Open());
    EXPECT_TRUE(l.Actif());
    if (r.When == During::ClosingPump) {
      pump.Next = nested;
      EXPECT_TRUE(l.Close());
      EXPECT_FALSE(l.Actif());
      EXPECT_EQ(EventNames(fx.Events.Events), "Start Stop ");
    } else {
      EXPECT_EQ(EventNames(fx.Events.Events), "Start ");
      EXPECT_EQ(fx.Dialogs.Shown.size(), r.When == During::Warning ? 1u : 0u);
      // The opening's own port and reader serve the receiver.
      ASSERT_TRUE(fx.Pty.Write(NmeaSentence(test::kReferenceGga)));
      EXPECT_TRUE(
          fx.Dispatcher.RunUntil([&] { return !fx.Events.Sentences().empty(); }, kPatience));
      EXPECT_TRUE(l.Close());
    }
    EXPECT_EQ(nestedRuns, 1);
    EXPECT_EQ(l.State(), TGpsLinkState::Closed);
    EXPECT_NE(OpenSerialPort(fx.Pty.DevicePath()), nullptr) << "the port is free again";
    EXPECT_EQ(test::OpenFdCount(), fds);
    // A joined thread leaves the process's list of threads a moment after
    // the join returns: the kernel reaps it then.
    EXPECT_TRUE(WaitUntil([&] { return test::ThreadCount() == threads; }, kPatience))
        << test::ThreadCount() << " threads, " << threads << " before";
  }
}

TEST(GpsLinkGlobal, ReleasingTheGlobalLinkClosesItFirst) {
  GpsReceiverFixture rx;
  CreateGpsNmea();
  ASSERT_NE(GpsNmea, nullptr);
  rx.Attach(*GpsNmea);
  ASSERT_TRUE(GpsNmea->Open());
  ReleaseGpsNmea();
  EXPECT_EQ(GpsNmea, nullptr);
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
  EXPECT_NE(OpenSerialPort(rx.Pty.DevicePath()), nullptr);
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST_F(GpsLink, AReceiverThatGoesAwayDoesNotSpinTheReader) {
  ASSERT_TRUE(link.Open());
  rx.Pty.CloseFar();
  // Only the reader runs while the test thread sleeps: the process's CPU
  // time over two seconds is the reader's.
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  RecordProperty("reader_cpu_percent", std::to_string(100.0 * cpu / wall));
  EXPECT_LT(cpu / wall, 0.05) << "reader used " << 100.0 * cpu / wall << " % of one core";
  EXPECT_TRUE(link.Actif()) << "the link stays open";

  // Closing does not wait on the dead line: the short stop wait and the
  // reader's last pause, not seconds.
  const auto closeStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(link.Close());
  EXPECT_LT(std::chrono::steady_clock::now() - closeStart, 5s);
  EXPECT_EQ(EventNames(rx.Events.Events), "Start Stop ");
}

// The program's links wait half a second when closing, whatever the reader
// is doing; only then does the port go and the stop event come.
TEST_F(GpsLink, CloseWaitsHalfASecondByDefault) {
  EXPECT_EQ(TGpsNmea().StopWait(), 500ms);
  link.SetStopWait(kGpsStopWait);
  ASSERT_TRUE(link.Open());
  std::chrono::steady_clock::time_point stopped;
  link.SetOnGpsStop(
      [&](TGpsNmea&, const std::string&) { stopped = std::chrono::steady_clock::now(); });
  const auto closeStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(link.Close());
  EXPECT_GE(stopped - closeStart, 500ms);
}

// A terminal or a second reader holding the device open can open it again
// once the link has let it go: the link's exclusive hold ends with it.
TEST_F(GpsLink, ClosingLeavesTheDeviceAsItWasFound) {
  const std::string& device = rx.Pty.DevicePath();
  ASSERT_EQ(::fchmod(rx.Pty.DeviceFd(), 0666), 0);
  ASSERT_EQ(OpenAsAnotherUser(device), 0) << "before the link opens it";

  ASSERT_TRUE(link.Open());
  EXPECT_EQ(OpenAsAnotherUser(device), EBUSY) << "the link holds it exclusively";
  ASSERT_TRUE(link.Close());

  EXPECT_EQ(OpenAsAnotherUser(device), 0) << "after Close";
  const int other = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is released";
  ::close(other);
}

TEST_F(GpsLink, ManyOpeningsLeaveNoDescriptorOrThreadBehind) {
  StartAndEndAThread();
  const std::size_t fds = test::OpenFdCount();
  const std::size_t threads = test::ThreadCount();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(link.Open()) << "opening " << i;
    ASSERT_TRUE(link.Close()) << "closing " << i;
  }
  EXPECT_EQ(test::OpenFdCount(), fds);
  EXPECT_EQ(test::ThreadCount(), threads);
  EXPECT_EQ(rx.Events.Events.size(), 2u * 200u);
}

}  // namespace
}  // namespace talvik
