#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDialogs.h"
#include "app/FormMain.h"
#include "common/Errors.h"
#include "gps/GpsNmea.h"
#include "netstate/ConnectionState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimeZone.h"
#include "udp/UdpTransport.h"

namespace talvik::test {

// Message boxes that record what they would show and answer at once.
class FakeDialogs : public IAppDialogs {
 public:
  struct Shown {
    std::string Kind;  // "error", "error-close", "warning", "retry-cancel"
    std::string Text;
    std::string Detail = {};  // a warning's cause and remedy
  };
  std::vector<Shown> Boxes;
  // Runs while the warning with Retry and Cancel is "shown", as the user
  // would act then.
  std::function<void()> WhileWarning;

  TDialogAnswer WarningRetryCancel(const std::string& text, const std::string& detail) override {
    Boxes.push_back({"retry-cancel", text, detail});
    if (WhileWarning) WhileWarning();
    return TDialogAnswer::Cancel;
  }
  // Runs while the standard error box is "shown", as what happens while a
  // modal box is open (the automatic mode's ticks, the user's clicks
  // elsewhere).
  std::function<void()> WhileError;

  void Error(const std::string& text) override {
    Boxes.push_back({"error", text});
    if (WhileError) WhileError();
  }
  void ErrorClose(const std::string& text) override { Boxes.push_back({"error-close", text}); }
  // Runs while a warning is "shown".
  std::function<void()> WhileNotice;
  void Warning(const std::string& text) override {
    Boxes.push_back({"warning", text});
    if (WhileNotice) WhileNotice();
  }
};

// A connection state that answers what it is told, or raises the error of a
// missing system service.
class FakeConnectionState : public IConnectionState {
 public:
  bool Answer = true;
  bool Raise = false;
  bool Connected() const override {
    if (Raise) throw EPlatformError("Impossible de trouver cette fonction dans la DLL");
    return Answer;
  }
};

// A socket whose resolver knows no name: it records the names asked and
// raises the resolver's "host not found", as a lookup that fails does.
class UnknownHostUdp : public IUdpTransport {
 public:
  explicit UnknownHostUdp(std::shared_ptr<std::vector<std::string>> asked)
      : asked_(std::move(asked)) {}
  TUdpPeer Resolve(const std::string& host, std::uint16_t) override {
    asked_->push_back(host);
    throw ESocketError(-2, "Hôte non trouvé.");
  }
  void DiscardPending() override {}
  void Send(const TUdpPeer&, std::span<const std::uint8_t>) override {
    throw std::logic_error("nothing may be sent to an unknown host");
  }
  std::optional<std::size_t> Receive(const TUdpPeer&, std::span<std::uint8_t>,
                                     std::chrono::milliseconds) override {
    throw std::logic_error("nothing may be received from an unknown host");
  }
  // It never waits.
  void Cancel() override {}

 private:
  std::shared_ptr<std::vector<std::string>> asked_;
};

// The fake clock, accepting only its first `Accepted` writes; the writes it
// refuses are not recorded.
class LimitedClock : public ISystemClock {
 public:
  explicit LimitedClock(FakeClock& clock) : clock_(clock) {}
  int Accepted = 1'000'000;
  TDateTime NowUtc() const override { return clock_.NowUtc(); }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override {
    if (Accepted <= 0) return false;
    --Accepted;
    return clock_.SetUtc(utc, uncertainty);
  }
  // Its own refusals are those of a right that was lost.
  TClockRefusal LastRefusal() const override {
    return Accepted <= 0 ? TClockRefusal::NoRight : clock_.LastRefusal();
  }

 private:
  FakeClock& clock_;
};

// A window over fakes; the pieces stay reachable to the test. The window is
// built by Create, so that a test can prepare the fakes first.
struct WindowFixture {
  FakeClock Clock;
  LimitedClock Limited{Clock};
  FakeTimeZone Zone{CentralEurope(TZoneState::Standard)};
  FakeConnectionState Connection;
  FakeDialogs Dialogs;
  FakeMonotonicClock Monotonic;
  // Given to the window by Create: its port list then follows the devices.
  std::unique_ptr<ISerialDeviceWatch> PortWatch;
  // Given to the window by Create, in place of the fake connection state
  // when set: the kernel's own, followed as its routes change.
  IConnectionState* RealConnection = nullptr;
  std::unique_ptr<IRouteWatch> RouteWatch;
  // Where the window sends the receiver's time: nowhere, unless the test
  // names a socket of its own (never the machine's chronyd).
  std::string ChronySocket;
  std::unique_ptr<TFormMain> Window;

  TFormMain& Create(std::unique_ptr<IUdpTransport> udp) {
    IConnectionState& connection = RealConnection ? *RealConnection : Connection;
    TFormPlatform platform{Limited, Zone, std::move(udp), connection, Dialogs, Monotonic, *GpsNmea};
    platform.PortWatch = std::move(PortWatch);
    platform.RouteWatch = std::move(RouteWatch);
    platform.ChronySocket = ChronySocket;
    Window = std::make_unique<TFormMain>(std::move(platform));
    return *Window;
  }
  template <typename T>
  T* Control(const char* name) const {
    return Window->findChild<T*>(QString::fromLatin1(name));
  }
  // Processes Qt events until the Internet command has ended, its result or
  // its error shown; false when it was still running after `patience`.
  bool FinishInternetCommand(std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      QCoreApplication::processEvents();
      if (!Window->InternetCommandRunning()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

}  // namespace talvik::test
