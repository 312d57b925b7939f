// The search for a receiver's line speed and the receiver's state, as the
// reader meets lines and quiet reads; then the real link on a pseudo-
// terminal whose device the table lists as a modem-class receiver.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "gps/BaudSearch.h"
#include "gps/GpsNmea.h"
#include "gps/ReceiverWatch.h"
#include "support/GpsFixtures.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using TClock = TReceiverWatch::TClock;

TEST(BaudSearch, TriesTheFasterSpeedsFirstThenTheSlowerOnesThenAgain) {
  struct Row {
    const char* name;
    std::uint32_t first;
    bool switchable;
    std::vector<std::uint32_t> order;
  } rows[] = {
      {.name = "an opening at 4800",
       .first = 4800,
       .switchable = true,
       .order = {4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200, 600, 300, 4800}},
      {.name = "a reopening at the 9600 found",
       .first = 9600,
       .switchable = true,
       .order = {9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200, 600, 300, 9600}},
      {.name = "a modem-class receiver", .first = 4800, .switchable = false, .order = {4800, 4800}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TBaudSearch search(row.first, row.switchable);
    EXPECT_EQ(search.Switchable(), row.switchable);
    std::vector<std::uint32_t> tried{search.Current()};
    while (tried.size() < row.order.size()) tried.push_back(search.Next());
    EXPECT_EQ(tried, row.order);
  }
  EXPECT_EQ(TBaudSearch::Dwell(4800), 2000ms);
  EXPECT_EQ(TBaudSearch::Dwell(115200), 2000ms);
  // One longest sentence takes 2.7 s at 300 baud: the speed is tried for two.
  EXPECT_EQ(TBaudSearch::Dwell(300), 5466ms);
  EXPECT_TRUE(IgnoresLineSpeed("ttyACM0"));
  EXPECT_TRUE(IgnoresLineSpeed("rfcomm1"));
  EXPECT_FALSE(IgnoresLineSpeed("ttyUSB0"));
  EXPECT_FALSE(IgnoresLineSpeed("ttyS0"));
}

// One step of the reader: at `at` from the start, a line (right or not), a
// quiet read, or a hang-up; what the status is after it, and whether it
// changed.
enum class TStep { RightLine, WrongLine, Quiet, Bytes, HangUp };
struct Step {
  std::chrono::milliseconds at;
  TStep what;
  TGpsReceiverState state;
  std::uint32_t bauds;
  bool changed;
};

void RunSteps(TReceiverWatch& watch, TClock::time_point start, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE("at " + std::to_string(s.at.count()) + " ms");
    const TClock::time_point now = start + s.at;
    bool changed = false;
    switch (s.what) {
      case TStep::RightLine:
        changed = watch.Line(true, now);
        break;
      case TStep::WrongLine:
        changed = watch.Line(false, now);
        break;
      case TStep::Quiet:
        changed = watch.Check(now, false);
        break;
      case TStep::Bytes:
        changed = watch.Bytes(now);
        break;
      case TStep::HangUp:
        changed = watch.Check(now, true);
        break;
    }
    EXPECT_EQ(changed, s.changed);
    EXPECT_EQ(watch.Status().State, s.state);
    EXPECT_EQ(watch.Status().Bauds, s.bauds);
  }
}

using S = TGpsReceiverState;

TEST(ReceiverWatch, FindsTheSpeedFallsMuteComesBackAndGoes) {
  struct Row {
    const char* name;
    bool switchable;
    std::vector<Step> steps;
  } rows[] = {
      {"right sentences at once: kept at 4800",
       true,
       {{100ms, TStep::RightLine, S::Receiving, 4800, true},
        {2500ms, TStep::Quiet, S::Receiving, 4800, false},
        {3000ms, TStep::RightLine, S::Receiving, 4800, false}}},
      {"noise at 4800, found at 9600",
       true,
       {{1900ms, TStep::WrongLine, S::Searching, 4800, false},
        {2000ms, TStep::Quiet, S::Searching, 9600, true},
        {3900ms, TStep::Quiet, S::Searching, 9600, false},
        {3950ms, TStep::RightLine, S::Receiving, 9600, true}}},
      {"noise without a quiet read still moves the search on",
       true,
       {{2100ms, TStep::WrongLine, S::Searching, 9600, true},
        {4200ms, TStep::WrongLine, S::Searching, 19200, true}}},
      {"mute three seconds after the last right sentence, back with the next",
       true,
       {{100ms, TStep::RightLine, S::Receiving, 4800, true},
        {3099ms, TStep::Quiet, S::Receiving, 4800, false},
        {3100ms, TStep::Quiet, S::Mute, 4800, true},
        {13000ms, TStep::Quiet, S::Mute, 4800, false},
        {13000ms, TStep::WrongLine, S::Mute, 4800, false},
        {13100ms, TStep::RightLine, S::Receiving, 4800, true}}},
      {"a mute receiver's line bringing garbage: another speed, searched again",
       true,
       {{100ms, TStep::RightLine, S::Receiving, 4800, true},
        {3100ms, TStep::Quiet, S::Mute, 4800, true},
        {4000ms, TStep::Bytes, S::Mute, 4800, false},
        {5000ms, TStep::Bytes, S::Mute, 4800, false},
        {6000ms, TStep::Bytes, S::Searching, 9600, true},
        {6500ms, TStep::RightLine, S::Receiving, 9600, true}}},
      {"a mute receiver's stray bytes, far apart, search nothing",
       true,
       {{100ms, TStep::RightLine, S::Receiving, 4800, true},
        {3100ms, TStep::Quiet, S::Mute, 4800, true},
        {4000ms, TStep::Bytes, S::Mute, 4800, false},
        {9000ms, TStep::Bytes, S::Mute, 4800, false},
        {13000ms, TStep::Bytes, S::Mute, 4800, false}}},
      {"a hang-up is final",
       true,
       {{100ms, TStep::RightLine, S::Receiving, 4800, true},
        {200ms, TStep::HangUp, S::Gone, 4800, true},
        {300ms, TStep::HangUp, S::Gone, 4800, false},
        {400ms, TStep::RightLine, S::Gone, 4800, false}}},
      {"a modem-class receiver is never switched: mute instead",
       false,
       {{2500ms, TStep::Quiet, S::Searching, 4800, false},
        {3000ms, TStep::Quiet, S::Mute, 4800, true},
        {4000ms, TStep::Bytes, S::Mute, 4800, false},
        {7000ms, TStep::Bytes, S::Mute, 4800, false},
        {7100ms, TStep::RightLine, S::Receiving, 4800, true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TClock::time_point start = TClock::now();
    TReceiverWatch watch(TBaudSearch(4800, row.switchable), start);
    EXPECT_EQ(watch.Status().State, S::Searching);
    EXPECT_EQ(watch.Status().Switchable, row.switchable);
    RunSteps(watch, start, row.steps);
  }
}

speed_t LineSpeed(int farFd) {
  termios tio{};
  ::tcgetattr(farFd, &tio);
  return ::cfgetospeed(&tio);
}

// A silent modem-class receiver (ttyACM0, COM65): the link never changes
// its speed, and tells it mute; an open link's receiver status reaches the
// user-interface thread as an event.
TEST(ReceiverOnTheLink, AModemClassReceiverIsNeverSwitchedAndFallsMute) {
  test::SysfsFixture sysfs;
  test::PtyPair pty;
  sysfs.AddUsbSerial("ttyACM0", "1-2", "cdc_acm", "166:0", "u-blox AG", "u-blox 7");
  sysfs.LinkDeviceNode("ttyACM0", pty.DevicePath());
  test::TestDispatcher dispatcher;
  TGpsNmea link;
  TGpsPlatform platform{sysfs.Table()};
  platform.Dispatcher = &dispatcher;
  link.SetPlatform(std::move(platform));
  link.SetPort(65);
  link.SetBauds(4800);
  link.SetStopWait(test::kTestStopWait);
  std::vector<std::string> events;
  link.SetOnReceiverChange([&](TGpsNmea& sender, const std::string& data) {
    events.push_back(data + "@" + std::to_string(sender.Receiver().Bauds));
  });
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.Receiver(), (TGpsReceiverStatus{S::Searching, 4800, false}));
  ASSERT_TRUE(
      dispatcher.RunUntil([&] { return link.Receiver().State == S::Mute; }, test::kPatience));
  EXPECT_EQ(LineSpeed(pty.FarFd()), B4800);
  ASSERT_TRUE(pty.Write(test::NmeaSentence("$GNRMC,120000,A")));
  ASSERT_TRUE(
      dispatcher.RunUntil([&] { return link.Receiver().State == S::Receiving; }, test::kPatience));
  EXPECT_EQ(events, (std::vector<std::string>{"Mute@4800", "Receiving@4800"}));
  // Reopening is for a receiver that is gone, not one that is here.
  EXPECT_FALSE(link.Reopen());
  EXPECT_TRUE(link.Close());
}

// Unplugged and plugged back under the same name: gone, then opened again
// on demand, searching from the speed it had, and its sentences flow.
TEST(ReceiverOnTheLink, AnUnpluggedDeviceIsOpenedAgainByItsName) {
  test::GpsReceiverFixture rx;
  TGpsNmea link;
  rx.Attach(link);
  ASSERT_TRUE(link.Open());
  const auto await = [&](S state) {
    return rx.Dispatcher.RunUntil([&] { return link.Receiver().State == state; }, test::kPatience);
  };
  ASSERT_TRUE(rx.Pty.Write(test::NmeaSentence("$GPGSA,A,3")));
  ASSERT_TRUE(await(S::Receiving));
  rx.Pty.CloseFar();
  ASSERT_TRUE(await(S::Gone));
  EXPECT_FALSE(link.Reopen()) << "the device is not back yet";

  test::PtyPair back;
  rx.Sysfs.LinkDeviceNode("ttyUSB0", back.DevicePath());
  const std::size_t before = rx.Events.Sentences().size();
  ASSERT_TRUE(link.Reopen());
  EXPECT_EQ(link.Receiver(), (TGpsReceiverStatus{S::Searching, 4800, true}));
  EXPECT_FALSE(link.Reopen()) << "only a gone receiver is opened again";
  ASSERT_TRUE(back.Write(test::NmeaSentence("$GPGSA,A,3")));
  ASSERT_TRUE(await(S::Receiving));
  ASSERT_TRUE(rx.Dispatcher.RunUntil([&] { return rx.Events.Sentences().size() > before; },
                                     test::kPatience));
  EXPECT_TRUE(link.Actif());
  EXPECT_TRUE(link.Close());
  EXPECT_EQ(test::EventNames(rx.Events.Events).substr(0, 6), "Start ");
  EXPECT_EQ(test::EventNames(rx.Events.Events).find("Start", 1), std::string::npos)
      << "no second start: the link stayed open";
}

}  // namespace
}  // namespace talvik
