// The receiver's time for chronyd, against true time: three simulated
// receivers stream their cycles through a pseudo-terminal at their line
// speed, each cycle starting a known lag after the true second (the system
// clock's, which this machine keeps), to the program's link (its reader
// thread stamps each sentence) and chronyd's feed, whose samples a socket of
// the benchmark's own takes in chronyd's place. For each receiver:
// - the samples' error against true time (offset as sent, the true time at
//   tv being tv), and the same with the configuration's `offset` set to the
//   receiver's lag (what chronyd adds to each sample);
// - beside it, the error of the GPS setting for the same receiver: the time
//   it would set (the GGA time plus 200 ms) against the true time when the
//   GGA is decoded;
// - the link's CPU time per second (all its threads: reader and hand-overs)
//   with the feed on and off.
//
//   talvik_bench_chrony_feed [SECONDS]   (20 s a receiver and a mode)
// prints one line per receiver and mode:
//   chrony_feed receiver=<name> bauds=<n> lag_ms=<n> feed=<on|off> cycles=<n>
//     samples=<n> sample_err_ms_mean=.. sample_err_ms_sd=.. calibrated_err_ms_mean=..
//     calibrated_err_ms_max=.. setting_err_ms_mean=.. setting_err_ms_max=..
//     link_cpu_ms_per_s=..
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "chronyfeed/ChronyFeed.h"
#include "gps/GpsNmea.h"
#include "gps/NmeaDecoders.h"
#include "support/GpsFixtures.h"

namespace {

using namespace std::chrono;
using namespace talvik;

struct TReceiver {
  const char* Name;
  std::uint32_t Bauds;
  milliseconds Lag;
  // The cycle's sentences, "%T" standing for hhmmss and "%D" for ddmmyy.
  std::vector<std::string> Bodies;
};

const std::vector<TReceiver> kReceivers = {
    {"gga_first_4800",
     4800,
     50ms,
     {"$GPGGA,%T.000,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,0000",
      "$GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,0.9,1.5",
      "$GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45",
      "$GPGSV,3,2,10,24,40,083,46,25,17,308,41,29,07,344,39,31,22,228,45",
      "$GPGSV,3,3,10,33,40,083,00,36,17,308,00",
      "$GPRMC,%T.000,A,4807.0380,N,01131.0000,E,0.13,309.62,%D,,,A"}},
    {"rmc_vtg_gga_9600",
     9600,
     100ms,
     {"$GNRMC,%T.00,A,4807.03800,N,01131.00000,E,0.013,,%D,,,A", "$GNVTG,,T,,M,0.013,N,0.024,K,A",
      "$GNGGA,%T.00,4807.03800,N,01131.00000,E,1,12,0.65,545.4,M,46.9,M,,",
      "$GNGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.21,0.65,1.02",
      "$GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45",
      "$GPGSV,3,2,10,24,40,083,46,25,17,308,41,29,07,344,39,31,22,228,45",
      "$GPGSV,3,3,10,33,40,083,00,36,17,308,00", "$GNGLL,4807.03800,N,01131.00000,E,%T.00,A,A"}},
    {"late_500ms_4800",
     4800,
     500ms,
     {"$GPRMC,%T,A,4807.038,N,01131.000,E,0.0,0.0,%D,,",
      "$GPGGA,%T,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"}},
};

std::string Fill(std::string body, const std::tm& utc) {
  char hms[8], dmy[8];
  std::strftime(hms, sizeof hms, "%H%M%S", &utc);
  std::strftime(dmy, sizeof dmy, "%d%m%y", &utc);
  for (auto [key, value] : {std::pair{"%T", hms}, std::pair{"%D", dmy}}) {
    for (std::size_t at; (at = body.find(key)) != std::string::npos;) body.replace(at, 2, value);
  }
  return body;
}

void SleepUntilReal(system_clock::time_point t) {
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct TStats {
  std::vector<double> Values;
  double Mean() const {
    double s = 0;
    for (double v : Values) s += v;
    return Values.empty() ? NAN : s / Values.size();
  }
  double Sd() const {
    const double m = Mean();
    double s = 0;
    for (double v : Values) s += (v - m) * (v - m);
    return Values.size() < 2 ? NAN : std::sqrt(s / (Values.size() - 1));
  }
  double MaxAbs() const {
    double m = 0;
    for (double v : Values) m = std::max(m, std::abs(v));
    return Values.empty() ? NAN : m;
  }
};

void Run(const TReceiver& rx, bool feedOn, int seconds) {
  test::GpsReceiverFixture fixture;
  char dir[] = "/tmp/talvik-bench-chrony-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::exit(1);
  const std::string socketPath = std::string(dir) + "/gps.sock";
  const int chronyd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, socketPath.c_str(), sizeof sa.sun_path - 1);
  bind(chronyd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);

  TGpsNmea link;
  fixture.Attach(link);
  link.SetBauds(rx.Bauds);
  TChronyFeed feed(socketPath);
  TStats setting;
  auto sentence = [&](TGpsNmea& l, const std::string& data) {
    if (feedOn) feed.Sentence(l.RaisedSentence());
    if (l.RaisedSentence().Kind != TNmeaSentence::GPGGA) return;
    const TGPGGA gga = l.DecodeGPGGA(data);
    if (!gga.Decoding) return;
    // What the GPS setting would set, against the true time now.
    const double set = GpsTimeOfDay(gga.UTCtimeOfPositionFix) * 86400.0;
    const auto now = system_clock::now().time_since_epoch();
    double day = std::fmod(duration<double>(now).count(), 86400.0);
    double error = set - day;
    if (error > 43200) error -= 86400;
    if (error < -43200) error += 86400;
    setting.Values.push_back(error * 1000);
  };
  link.SetOnGPGGA(sentence);
  link.SetOnGPGSA(sentence);
  link.SetOnGPGSV(sentence);
  link.SetOnGPRMC(sentence);
  link.SetOnGpsStart([&](TGpsNmea& l, const std::string&) { feed.Open(l.Bauds()); });
  link.SetOnGpsStop([&](TGpsNmea&, const std::string&) { feed.Close(); });
  if (!link.Open()) std::exit(1);

  std::atomic<double> pacerCpu{0};
  const auto first = ceil<std::chrono::seconds>(system_clock::now()) + 1s;
  const nanoseconds byteTime(10'000'000'000LL / rx.Bauds);
  std::thread pacer([&] {
    for (int c = 0; c < seconds; ++c) {
      const auto second = first + std::chrono::seconds(c);
      const std::time_t t = system_clock::to_time_t(second);
      std::tm utc{};
      gmtime_r(&t, &utc);
      std::string bytes;
      for (const std::string& body : rx.Bodies) bytes += test::NmeaSentence(Fill(body, utc));
      system_clock::time_point at = second + rx.Lag;
      for (char byte : bytes) {
        SleepUntilReal(at);
        (void)!write(fixture.Pty.FarFd(), &byte, 1);
        at += duration_cast<system_clock::duration>(byteTime);
      }
    }
    pacerCpu = ThreadCpuSeconds();
  });
  // Taken as chronyd takes them: a datagram socket's queue holds only a
  // few (net.unix.max_dgram_qlen, 10 by default), and the feed never waits.
  TStats raw, calibrated;
  auto take = [&] {
    TSockSample s{};
    while (recv(chronyd, &s, sizeof s, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof s)) {
      raw.Values.push_back(s.offset * 1000);
      calibrated.Values.push_back((s.offset + duration<double>(rx.Lag).count()) * 1000);
    }
  };
  const double cpu0 = ProcessCpuSeconds();
  const auto end = steady_clock::now() + std::chrono::seconds(seconds + 2);
  while (steady_clock::now() < end) {
    fixture.Dispatcher.RunUntil([] { return false; }, 100ms);
    take();
  }
  pacer.join();
  const double cpu1 = ProcessCpuSeconds();
  link.Close();
  take();
  close(chronyd);
  unlink(socketPath.c_str());
  rmdir(dir);
  // The link's cost: the process's CPU time but the pacer's, per second.
  const double linkCpu = (cpu1 - cpu0 - pacerCpu) / (seconds + 2) * 1000;
  std::printf(
      "chrony_feed receiver=%s bauds=%u lag_ms=%lld feed=%s cycles=%d samples=%zu "
      "sample_err_ms_mean=%.3f sample_err_ms_sd=%.3f calibrated_err_ms_mean=%.3f "
      "calibrated_err_ms_max=%.3f setting_err_ms_mean=%.3f setting_err_ms_max=%.3f "
      "link_cpu_ms_per_s=%.3f\n",
      rx.Name, rx.Bauds, static_cast<long long>(rx.Lag.count()), feedOn ? "on" : "off", seconds,
      raw.Values.size(), raw.Mean(), raw.Sd(), calibrated.Mean(), calibrated.MaxAbs(),
      setting.Mean(), setting.MaxAbs(), linkCpu);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  for (const TReceiver& rx : kReceivers) {
    Run(rx, true, seconds);
    Run(rx, false, seconds);
  }
  return 0;
}
