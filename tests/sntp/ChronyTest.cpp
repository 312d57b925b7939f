#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sntp/IdSNTP.h"
#include "support/Chronyd.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/Prerequisite.h"
#include "support/SelfExec.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> FindChronyd() { return test::FindChronyd(TALVIK_SOURCE_DIR); }

constexpr double kMs = 1.0 / 86'400'000.0;  // one millisecond in days

// A UDP port on 127.0.0.1 that nobody uses right now.
std::uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  socklen_t length = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

// Debian's chronyd serving NTP on 127.0.0.1:`port` from its local clock.
// -x: it never touches this machine's clock. Stopped, by its own PID, at the
// end of the scope.
class LocalChrony {
 public:
  LocalChrony(const std::string& chronyd, std::uint16_t port)
      : dir_(fs::temp_directory_path() / ("talvik-chrony-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    const fs::path conf = dir_ / "chrony.conf";
    std::ofstream(conf) << "port " << port << "\n"
                        << "bindaddress 127.0.0.1\n"
                        << "allow 127.0.0.1\n"
                        << "local stratum 10\n"
                        << "cmdport 0\n"
                        << "bindcmdaddress /\n"
                        << "pidfile " << (dir_ / "chronyd.pid").string() << "\n";
    pid_ = test::StartChronyd(chronyd, conf.string(), (dir_ / "chronyd.log").string());
  }

  ~LocalChrony() {
    test::StopChronyd(pid_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  LocalChrony(const LocalChrony&) = delete;
  LocalChrony& operator=(const LocalChrony&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string Log() const {
    std::ifstream in(dir_ / "chronyd.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST(Chrony, ExchangeWithRealServerOnLoopback) {
  const std::optional<std::string> chronyd = FindChronyd();
  if (!chronyd) {
    TALVIK_PREREQUISITE_MISSING() << "chronyd not found (scripts/deps.sh test unpacks it)";
  }
  const std::uint16_t port = FreeUdpPort();
  const LocalChrony chrony(*chronyd, port);
  ASSERT_TRUE(chrony.Started());

  // The fake clock runs with the real one and is never written here.
  test::FakeClock clock;
  const test::FakeTimeZone zone(test::CentralEurope(TZoneState::Daylight));
  TIdSNTP client(std::make_unique<PosixUdpTransport>(), clock, zone);
  client.Host = "127.0.0.1";
  client.Port = port;
  client.ReceiveTimeout = 500ms;

  // chronyd answers within a moment of its start.
  TDateTime serverTime = 0;
  double took = 0;  // the answered exchange's time, in days
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (serverTime == 0 && std::chrono::steady_clock::now() < giveUp) {
    const auto start = std::chrono::steady_clock::now();
    serverTime = client.DateTime();
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           kSecondsPerDay;
    if (serverTime == 0) std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(serverTime, 0.0) << chrony.Log();
  // Stamps are truncated to whole milliseconds, so a loopback trip of a
  // fraction of one may come out up to 1 ms below zero; the trip lies
  // within the call.
  const double delay = client.RoundTripDelay();
  EXPECT_GT(delay, -1 * kMs);
  EXPECT_LT(delay, took + 1 * kMs);
  // Same clock on both sides: the offset is no more than half the trip,
  // however slowly either side ran, give or take the whole milliseconds.
  EXPECT_LE(std::abs(client.AdjustmentTime()), std::max(delay, 0.0) / 2 + 2 * kMs);
  EXPECT_TRUE(clock.Writes().empty());
}

}  // namespace
}  // namespace talvik
