#pragma once

#include <QLabel>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/QtUiBridge.h"
#include "tests/support/GpsFixtures.h"
#include "tests/support/qt/AppFakes.h"
#include "udp/UdpTransport.h"

namespace talvik::test {

// An SNTP server that never answers: each Internet command sends one
// request, counted, and reports "ECHEC acces au serveur SNTP" at once.
class SilentServerUdp : public IUdpTransport {
 public:
  explicit SilentServerUdp(std::shared_ptr<int> requests) : requests_(std::move(requests)) {}
  TUdpPeer Resolve(const std::string& host, std::uint16_t port) override;
  void DiscardPending() override {}
  void Send(const TUdpPeer&, std::span<const std::uint8_t>) override { ++*requests_; }
  std::optional<std::size_t> Receive(const TUdpPeer&, std::span<std::uint8_t>,
                                     std::chrono::milliseconds) override {
    return std::nullopt;
  }
  // It never waits.
  void Cancel() override {}

 private:
  std::shared_ptr<int> requests_;
};

// The real window over fakes (clock, zone, connection state, dialogs, an
// SNTP server that does not answer), its GPS link being the program's
// GpsNmea over a pseudo-terminal listed as COM33 (ttyUSB0), with the Qt
// hand-over and event pump: sentences reach the window queued on the Qt
// event loop, as in the program. Its port list follows the fixture's device
// table as the program's follows the machine's, unless the test gives the
// window another watch (W.PortWatch) before Create.
//
// The zone is one hour east of UTC now (standard time), and two hours east
// on dates from April to September, so that a setting shows which date's
// rules converted it.
class GpsPageFixture {
 public:
  GpsPageFixture();
  // Closes the link before the window goes.
  ~GpsPageFixture();

  TFormMain& Create();
  // The window with another SNTP socket.
  TFormMain& Create(std::unique_ptr<IUdpTransport> udp) { return W.Create(std::move(udp)); }
  TFormMain& Window() { return *W.Window; }
  template <typename T>
  T* Control(const char* name) const {
    return W.Control<T>(name);
  }
  QString Text(const char* label) const { return Control<QLabel>(label)->text(); }

  // Writes the sentences to the receiver's side, then a marker sentence,
  // and processes Qt events until the window has handled the marker (so all
  // of them). False on time-out.
  bool Handle(const std::vector<std::string>& bodies);
  // Processes Qt events until `done` holds; false on time-out.
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = kPatience);

  GpsReceiverFixture Rx;
  QtUiDispatcher Dispatcher;
  QtEventPump Pump;
  WindowFixture W;
  std::shared_ptr<int> SntpRequests = std::make_shared<int>(0);

 private:
  int marker_ = 200;
};

}  // namespace talvik::test
