#include "BenchLink.h"

namespace talvik::bench {

TBenchLink::TBenchLink(const std::string& device, test::TestDispatcher& dispatcher) {
  sysfs_.AddUsbSerial("ttyUSB0", "1-2", "pl2303", "188:0", "Prolific", "USB-Serial Controller");
  sysfs_.LinkDeviceNode("ttyUSB0", device);
  TGpsPlatform platform{sysfs_.Table()};
  platform.Dispatcher = &dispatcher;
  link_.SetPlatform(std::move(platform));
  link_.SetPort(test::GpsReceiverFixture::kPort);
  link_.SetBauds(4800);
  link_.SetOnGPGGA([this](TGpsNmea& l, const std::string& d) {
    ++sentences_;
    l.DecodeGPGGA(d);
  });
  link_.SetOnGPGSA([this](TGpsNmea& l, const std::string& d) {
    ++sentences_;
    l.DecodeGPGSA(d);
  });
  link_.SetOnGPGSV([this](TGpsNmea& l, const std::string& d) {
    ++sentences_;
    l.DecodeGPGSV(d);
  });
  link_.SetOnGPRMC([this](TGpsNmea& l, const std::string& d) {
    ++sentences_;
    l.DecodeGPRMC(d);
  });
}

}  // namespace talvik::bench
