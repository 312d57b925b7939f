// NTS against chrony: the time of one exchange of our SNTP client with
// Debian's chronyd (-x: it never touches the clock) serving NTS as
// ptbtime1.ptb.de, against the same exchange unprotected with the same
// server, and the first NTS exchange (key establishment included) against
// a second (the cookies of the first reused). Run by bench/nts.sh in a
// network and mount namespace of its own whose hosts file names the server;
// prints
//   nts_plain|nts_first|nts_second runs=<n> p50_ms=<t> min_ms=<t> max_ms=<t>
//
//   talvik_bench_nts CHRONYD RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sntp/IdSNTP.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/NtsChrony.h"
#include "support/PrivateNetwork.h"
#include "support/ScratchDir.h"
#include "udp/PosixUdpTransport.h"

namespace {

using namespace talvik;
using Clock = std::chrono::steady_clock;

constexpr char kServerName[] = "ptbtime1.ptb.de";
constexpr char kServerAddress[] = "127.0.0.1";
constexpr std::uint16_t kKePort = 4461;
constexpr std::uint16_t kNtpPort = 1123;

void Print(const char* label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s runs=%zu p50_ms=%.3f min_ms=%.3f max_ms=%.3f\n", label, ms.size(),
              ms[(ms.size() - 1) / 2], ms.front(), ms.back());
}

// One DateTime of `client`, in milliseconds; exits when it gave no time.
double TimedExchange(TIdSNTP& client) {
  const auto start = Clock::now();
  const TDateTime t = client.DateTime();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (t == 0) {
    std::fprintf(stderr, "no time from %s\n", client.Host.c_str());
    std::exit(1);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: talvik_bench_nts CHRONYD RUNS\n");
    return 2;
  }
  const int runs = std::atoi(argv[2]);
  if (!test::BringLoopbackUp()) return 1;
  test::ScratchDir dir;
  const test::TTestCertificate certificate =
      test::MakeCertificate(dir.Path(), "server", kServerName, kServerAddress);
  if (certificate.Cert.empty()) return 1;
  test::NtsChrony chrony(argv[1], certificate, kServerAddress, kKePort, kNtpPort);
  if (!chrony.WaitReady()) return 1;

  test::FakeClock clock;
  const test::FakeTimeZone zone(test::CentralEurope(TZoneState::Standard));
  TIdSNTP client(std::make_unique<PosixUdpTransport>(), clock, zone);
  client.Port = kNtpPort;
  client.Nts().KePort = kKePort;
  client.Nts().Options().Trust = TNtsTrust::File(certificate.Cert);

  std::vector<double> plain, first, second;
  for (int i = 0; i < runs; ++i) {
    client.Host = kServerAddress;  // the same server, offering nothing by that name
    plain.push_back(TimedExchange(client));
    client.Host = kServerName;
    client.Nts().Forget();
    first.push_back(TimedExchange(client));
    second.push_back(TimedExchange(client));
  }
  Print("nts_plain", plain);
  Print("nts_first", first);
  Print("nts_second", second);
  return 0;
}
