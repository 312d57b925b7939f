#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PtyPair.h"
#include "SysfsFixture.h"
#include "gps/GpsNmea.h"
#include "uibridge/UiBridge.h"

namespace talvik::test {

// How long a test waits for something that normally takes milliseconds (a
// sentence through the pseudo-terminal, a hand-over): long enough that a
// machine with both cores busy, under a sanitizer, never runs out of it. A
// wait that succeeds returns at once, so this costs nothing when all is well.
inline constexpr std::chrono::milliseconds kPatience{10'000};

// The links of the tests wait this long when closing instead of the
// program's half second: hundreds of closings then take seconds.
inline constexpr std::chrono::milliseconds kTestStopWait{10};

// The user-interface thread's queue of posted calls. Any thread posts; the
// test's own thread (its "user-interface thread") runs them in order with
// RunPending or RunUntil.
class TestDispatcher : public IUiDispatcher {
 public:
  void Post(std::function<void()> call) override;
  // Runs the calls posted so far (and those they post), in order.
  void RunPending();
  // Runs posted calls as they come until `done` holds or `timeout` passes;
  // returns `done()`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  std::size_t PendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

// A warning dialog that answers from a script (Cancel once it runs out) and
// keeps the texts and details it was shown.
class ScriptedDialogs : public IDialogs {
 public:
  explicit ScriptedDialogs(std::vector<TDialogAnswer> answers = {});
  TDialogAnswer WarningRetryCancel(const std::string& text, const std::string& detail) override;
  // Runs before each answer, e.g. to make the port appear on Retry.
  std::function<void(int shownCount)> OnShow;
  std::vector<std::string> Shown;
  std::vector<std::string> Details;

 private:
  std::vector<TDialogAnswer> answers_;
};

// "Process pending events": runs the dispatcher's posted calls, as the Qt
// side does, unless told to hold them back; counts its calls.
class TestPump : public IEventPump {
 public:
  explicit TestPump(TestDispatcher* dispatcher = nullptr) : dispatcher_(dispatcher) {}
  void ProcessPendingEvents() override;
  bool HoldBack = false;
  int Calls = 0;

 private:
  TestDispatcher* dispatcher_;
};

// Runs a command of its own the next time it is called, as a press or a
// tick that the user interface processes then would, and then what `inner`
// runs. Tests arm it to reach a link while it opens or closes.
class CommandingPump : public IEventPump {
 public:
  explicit CommandingPump(IEventPump& inner) : inner_(inner) {}
  void ProcessPendingEvents() override;
  std::function<void()> Next;

 private:
  IEventPump& inner_;
};

// One event raised by a link, as a handler saw it.
struct RecordedEvent {
  std::string Name;  // "Start", "Stop", "GGA", "GSA", "GSV", "RMC"
  std::string Data;
  bool ActifThen = false;
  std::thread::id Thread;
  // When the sentence's first byte came from the port, as the link tells
  // its handlers.
  std::chrono::steady_clock::time_point ArrivedSteady{};
  std::chrono::system_clock::time_point ArrivedSystem{};
};

// The events' names, each followed by a blank: "Start GGA Stop ".
std::string EventNames(const std::vector<RecordedEvent>& events);

// Polls `done` every 5 ms until it holds or `timeout` passes; returns it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Binds the six events of a link and records them. Only the thread that
// raises events (the user-interface thread) touches Events.
class EventRecorder {
 public:
  void Bind(TGpsNmea& link);
  std::vector<RecordedEvent> Events;
  // Sentence events only (no Start or Stop).
  std::vector<RecordedEvent> Sentences() const;
};

// A receiver on port COM33: a pseudo-terminal that a private sysfs tree and
// device directory list as ttyUSB0, with a dispatcher, a pump and dialogs.
//
//   GpsReceiverFixture rx;
//   TGpsNmea link;
//   rx.Attach(link);              // platform, Port 33, 4800 baud
//   ASSERT_TRUE(link.Open());
//   rx.Pty.Write("$GPGGA,...*47\r\n");
//   rx.Dispatcher.RunUntil([&] { return !rx.Events.Sentences().empty(); }, 2s);
struct GpsReceiverFixture {
  static constexpr std::uint16_t kPort = 33;  // ttyUSB0

  GpsReceiverFixture();
  // A platform over this fixture's table, dispatcher, pump and dialogs.
  TGpsPlatform Platform();
  // Gives `link` the platform, Port 33, 4800 baud and the tests' short stop
  // wait, and records its events.
  void Attach(TGpsNmea& link);

  SysfsFixture Sysfs;
  PtyPair Pty;
  TestDispatcher Dispatcher;
  TestPump Pump{&Dispatcher};
  ScriptedDialogs Dialogs;
  EventRecorder Events;
};

// Open descriptors and threads of this process, from /proc/self.
// `body` ("$", the tag, the fields) as a receiver sends it: "*", the
// checksum in upper-case hexadecimal, CR LF.
std::string NmeaSentence(const std::string& body);

std::size_t OpenFdCount();
std::size_t ThreadCount();

}  // namespace talvik::test
