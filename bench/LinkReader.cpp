// Our side of the reader-cost figure: the program's link reading a receiver
// on DEVICE (a pseudo-terminal's device side, listed as ttyUSB0 = COM33 in a
// private sysfs tree), at 4800 baud, its hand-overs run on the main thread
// and decoded as the window's handlers decode them. Runs until SIGTERM or
// SIGINT, then closes the link and prints the sentences it decoded:
//   ours_sentences=<n>
//
//   talvik_bench_link DEVICE
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "gps/GpsNmea.h"
#include "support/GpsFixtures.h"
#include "support/SysfsFixture.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

}  // namespace

int main(int argc, char* argv[]) {
  using namespace talvik;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);

  test::SysfsFixture sysfs;
  sysfs.AddUsbSerial("ttyUSB0", "1-2", "pl2303", "188:0", "Prolific", "USB-Serial Controller");
  sysfs.LinkDeviceNode("ttyUSB0", argv[1]);
  test::TestDispatcher dispatcher;

  long long sentences = 0;
  TGpsNmea link;
  TGpsPlatform platform{sysfs.Table()};
  platform.Dispatcher = &dispatcher;
  link.SetPlatform(std::move(platform));
  link.SetPort(test::GpsReceiverFixture::kPort);
  link.SetBauds(4800);
  link.SetOnGPGGA([&](TGpsNmea& l, const std::string& d) {
    ++sentences;
    l.DecodeGPGGA(d);
  });
  link.SetOnGPGSA([&](TGpsNmea& l, const std::string& d) {
    ++sentences;
    l.DecodeGPGSA(d);
  });
  link.SetOnGPGSV([&](TGpsNmea& l, const std::string& d) {
    ++sentences;
    l.DecodeGPGSV(d);
  });
  link.SetOnGPRMC([&](TGpsNmea& l, const std::string& d) {
    ++sentences;
    l.DecodeGPRMC(d);
  });
  if (!link.Open()) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  while (!stopRequested) {
    dispatcher.RunUntil([] { return stopRequested.load(); }, std::chrono::milliseconds(200));
  }
  link.Close();
  dispatcher.RunPending();
  std::printf("ours_sentences=%lld\n", sentences);
  return 0;
}
