#include "GpsFixtures.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <utility>

namespace talvik::test {

void TestDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  posted_.notify_all();
}

void TestDispatcher::RunPending() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

bool TestDispatcher::RunUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunPending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!posted_.wait_until(lock, deadline, [&] { return !calls_.empty(); })) {
      lock.unlock();
      RunPending();
      return done();
    }
  }
}

std::size_t TestDispatcher::PendingCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

ScriptedDialogs::ScriptedDialogs(std::vector<TDialogAnswer> answers)
    : answers_(std::move(answers)) {}

TDialogAnswer ScriptedDialogs::WarningRetryCancel(const std::string& text,
                                                  const std::string& detail) {
  Shown.push_back(text);
  Details.push_back(detail);
  if (OnShow) OnShow(static_cast<int>(Shown.size()));
  if (Shown.size() > answers_.size()) return TDialogAnswer::Cancel;
  return answers_[Shown.size() - 1];
}

void TestPump::ProcessPendingEvents() {
  ++Calls;
  if (dispatcher_ != nullptr && !HoldBack) dispatcher_->RunPending();
}

void CommandingPump::ProcessPendingEvents() {
  if (std::function<void()> command = std::exchange(Next, nullptr)) command();
  inner_.ProcessPendingEvents();
}

void EventRecorder::Bind(TGpsNmea& link) {
  auto record = [this](const char* name) {
    return [this, name](TGpsNmea& sender, const std::string& data) {
      const TNmeaFrame& raised = sender.RaisedSentence();
      Events.push_back({name, data, sender.Actif(), std::this_thread::get_id(),
                        raised.ArrivedSteady, raised.ArrivedSystem});
    };
  };
  link.SetOnGpsStart(record("Start"));
  link.SetOnGpsStop(record("Stop"));
  link.SetOnGPGGA(record("GGA"));
  link.SetOnGPGSA(record("GSA"));
  link.SetOnGPGSV(record("GSV"));
  link.SetOnGPRMC(record("RMC"));
}

std::vector<RecordedEvent> EventRecorder::Sentences() const {
  std::vector<RecordedEvent> out;
  for (const RecordedEvent& e : Events) {
    if (e.Name != "Start" && e.Name != "Stop") out.push_back(e);
  }
  return out;
}

GpsReceiverFixture::GpsReceiverFixture() {
  Sysfs.AddUsbSerial("ttyUSB0", "1-2", "pl2303", "188:0", "Prolific", "USB-Serial Controller");
  Sysfs.LinkDeviceNode("ttyUSB0", Pty.DevicePath());
}

TGpsPlatform GpsReceiverFixture::Platform() {
  TGpsPlatform platform{Sysfs.Table()};
  platform.Dialogs = &Dialogs;
  platform.Pump = &Pump;
  platform.Dispatcher = &Dispatcher;
  return platform;
}

void GpsReceiverFixture::Attach(TGpsNmea& link) {
  link.SetPlatform(Platform());
  link.SetPort(kPort);
  link.SetBauds(4800);
  link.SetStopWait(kTestStopWait);
  Events.Bind(link);
}

namespace {

std::size_t EntryCount(const char* dir) {
  namespace fs = std::filesystem;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

std::size_t OpenFdCount() { return EntryCount("/proc/self/fd"); }

std::size_t ThreadCount() { return EntryCount("/proc/self/task"); }

std::string NmeaSentence(const std::string& body) {
  unsigned x = 0;
  for (std::size_t i = 1; i < body.size(); ++i) x ^= static_cast<unsigned char>(body[i]);
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "*%02X\r\n", x);
  return body + checksum;
}

std::string EventNames(const std::vector<RecordedEvent>& events) {
  std::string names;
  for (const RecordedEvent& e : events) names += e.Name + " ";
  return names;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace talvik::test
