/*
 * Joins the window under test to the shared GpsNmea link for one test. The constructor gives the
 * link its platform, Create builds the window, and Handle writes sentences to the pseudo-terminal
 * and runs Qt events until their effect shows. The destructor detaches the link, which outlives
 * the fixture.
 */
#include "tests/support/qt/GpsPageFixture.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <cstdio>
#include <thread>

#include "gps/GpsNmea.h"
#include "serial/SerialDeviceWatch.h"

namespace talvik::test {

TUdpPeer SilentServerUdp::Resolve(const std::string&, std::uint16_t port) {
  // Both fields are in network byte order.
  return {htonl(INADDR_LOOPBACK), htons(port)};
}

GpsPageFixture::GpsPageFixture() {
  W.Zone.OffsetMinutesAt = [](TDateTime utc) {
    const int month = DecodeDateTime(utc).Month;
    return month >= 4 && month <= 9 ? 120 : 60;
  };
  TGpsPlatform platform{Rx.Sysfs.Table()};
  platform.Dialogs = &W.Dialogs;
  platform.Pump = &Pump;
  platform.Dispatcher = &Dispatcher;
  GpsNmea->SetPlatform(std::move(platform));
  GpsNmea->SetStopWait(kTestStopWait);
}

GpsPageFixture::~GpsPageFixture() {
  GpsNmea->Close();
  W.Window.reset();
  // Hand-overs still queued find the opening gone.
  QCoreApplication::processEvents();
  // Nothing of this fixture stays reachable from the link.
  TGpsPlatform none;
  GpsNmea->SetPlatform(std::move(none));
  GpsNmea->SetStopWait(kGpsStopWait);
}

TFormMain& GpsPageFixture::Create() {
  if (W.PortWatch == nullptr) W.PortWatch = WatchSerialDevices(Rx.Sysfs.Table());
  return W.Create(std::make_unique<SilentServerUdp>(SntpRequests));
}

bool GpsPageFixture::Handle(const std::vector<std::string>& bodies) {
  std::string bytes;
  for (const std::string& body : bodies) bytes += NmeaSentence(body);
  // The marker steps from 201 to 255, then wraps to 200, so it differs from the one before and the
  // label's old text cannot end the wait early.
  marker_ = marker_ >= 255 ? 200 : marker_ + 1;
  const QString marker = QString::number(marker_);
  bytes += NmeaSentence("$GPGSV,1,1," + marker.toStdString());
  if (!Rx.Pty.Write(bytes)) return false;
  return WaitUntil([&] { return Text("LabelGpsSatVisibles") == marker; });
}

bool GpsPageFixture::WaitUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Events run before the first test of done, which is thus checked at least once even with a
    // zero time-out.
    QCoreApplication::processEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace talvik::test
