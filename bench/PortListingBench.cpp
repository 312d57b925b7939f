// The port listing on a machine of 256 serial devices (COM1 to COM256, every
// number taken): 32 each of ttyS, ttyUSB, ttyACM, ttyAMA and rfcomm, and 96
// of a family without fixed numbers, laid out in a private sysfs tree. Each
// iteration is one listing; the counters p50 and p99 are those of single
// listings, in milliseconds.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gps/GpsNmea.h"
#include "serial/DeviceHolders.h"
#include "support/SysfsFixture.h"

namespace talvik::bench {
namespace {

void BuildMachineOf256(test::SysfsFixture& fx) {
  const auto name = [](const char* prefix, int k) { return prefix + std::to_string(k); };
  fx.AddDevice("devices/platform/bt_uart", "platform", "hci_uart");
  fx.AddDevice("devices/platform/bt_uart/bluetooth/hci0", "bluetooth");
  fx.AddDevice("devices/platform/many", "platform", "many_serial");
  for (int k = 0; k < 32; ++k) {
    fx.AddSerial8250(k, 4);
    const std::string usbDev = "188:" + std::to_string(k);
    fx.AddUsbSerial(name("ttyUSB", k), name("1-", k + 1), "pl2303", usbDev,
                    "Prolific Technology Inc.", "USB-Serial Controller");
    fx.WriteUdevData(usbDev, "E:ID_MODEL_FROM_DATABASE=PL2303 Serial Port\n");
    fx.AddUsbSerial(name("ttyACM", k), name("2-", k + 1), "cdc_acm", "166:" + std::to_string(k),
                    "u-blox AG", "u-blox 7 - GPS/GNSS Receiver");
    const std::string uart = name("devices/platform/fe201000.serial", k);
    fx.AddDevice(uart, "amba", "uart-pl011");
    fx.AddTty(name("ttyAMA", k), uart, "204:" + std::to_string(64 + k));
    fx.AddTty(name("rfcomm", k), "devices/platform/bt_uart/bluetooth/hci0",
              "216:" + std::to_string(k));
  }
  for (int k = 0; k < 96; ++k) {
    char tty[16];
    std::snprintf(tty, sizeof tty, "ttyX%03d", k);
    fx.AddTty(tty, "devices/platform/many");
  }
}

std::size_t ProcessCount() {
  std::size_t count = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++count;
  }
  return count;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

// Argument: Tester_Libre (0 as the GPS page calls it, 1 with the open check
// of every port, whose device nodes do not exist here).
void BM_ListerComPort256(benchmark::State& state) {
  test::SysfsFixture fx;
  BuildMachineOf256(fx);
  TGpsNmea link;
  link.SetPlatform(TGpsPlatform{fx.Table()});
  const bool testerLibre = state.range(0) != 0;

  std::vector<double> ms;
  std::size_t ports = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string info;
    const auto list = link.ListerComPort(testerLibre, info);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    ports = list->size();
    benchmark::DoNotOptimize(info.data());
  }
  state.counters["ports"] = static_cast<double>(ports);
  state.counters["p50_ms"] = Percentile(ms, 0.50);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
}
BENCHMARK(BM_ListerComPort256)
    ->ArgName("tester_libre")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// What a port in use costs the warning: the search of this machine's
// processes for the device's holders, over every descriptor /proc shows
// (a pseudo-terminal nobody else holds, so the whole of /proc is read).
// Runs only after an opening failed.
void BM_DeviceHoldersOfThisMachine(benchmark::State& state) {
  int far = -1;
  int device = -1;
  char name[128] = {};
  if (::openpty(&far, &device, name, nullptr, nullptr) != 0) {
    state.SkipWithError("openpty failed");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<TDeviceHolder> holders = DeviceHolders(name);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    benchmark::DoNotOptimize(holders.data());
  }
  ::close(device);
  ::close(far);
  state.counters["processes"] = static_cast<double>(ProcessCount());
  state.counters["p50_ms"] = Percentile(ms, 0.50);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
}
BENCHMARK(BM_DeviceHoldersOfThisMachine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvik::bench
