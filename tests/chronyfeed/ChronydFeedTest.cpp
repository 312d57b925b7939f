#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chronyfeed/ChronyFeed.h"
#include "gps/GpsNmea.h"
#include "support/GpsFixtures.h"
#include "support/Prerequisite.h"
#include "support/PrivateNetwork.h"
#include "support/ScratchDir.h"
#include "support/SelfExec.h"

// The link feeding Debian's chronyd (always -x: it never touches this
// machine's clock) through a socket of the test's own, each case in a
// network namespace of its own: a receiver on a pseudo-terminal whose
// cycles start a known lag after the true seconds (the system clock's).

namespace talvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

constexpr char kMarker[] = "TALVIK_CHRONYD_FEED_CHILD";

std::optional<std::string> ScriptOutput(const char* script) {
  test::TCommandResult r = test::RunShell(std::string(TALVIK_SOURCE_DIR "/scripts/") + script);
  if (r.ExitCode != 0) return std::nullopt;
  while (!r.Output.empty() && r.Output.back() == '\n') r.Output.pop_back();
  return r.Output;
}

bool ChronyFound() {
  return ScriptOutput("chronyd-path.sh") && ScriptOutput("chronyd-path.sh chronyc");
}
constexpr char kChronyMissing[] =
    "chronyd or chronyc not found (scripts/deps.sh test unpacks them)";

std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

// A chronyd -x of the test's own, run by `command` (which ends by exec'ing
// it, so that its PID is the process's), started and stopped by that PID.
class Chronyd {
 public:
  Chronyd(std::string command, fs::path log) : command_(std::move(command)), log_(std::move(log)) {}
  ~Chronyd() { Stop(SIGTERM); }

  void Start() {
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execl("/bin/sh", "sh", "-c", ("exec " + command_).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(50ms);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  pid_t Pid() const { return pid_; }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string command_;
  fs::path log_;
  pid_t pid_ = -1;
};

// The receiver: from now on, each true second's cycle (RMC "A", then GGA)
// leaves `lag` after that second, until the object goes.
class LaggingReceiver {
 public:
  LaggingReceiver(test::PtyPair& pty, milliseconds lag)
      : thread_([this, &pty, lag](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const auto now = system_clock::now();
            const auto second = ceil<seconds>(now);
            std::this_thread::sleep_until(second + lag);
            const std::time_t t = system_clock::to_time_t(second);
            std::tm utc{};
            gmtime_r(&t, &utc);
            char hms[16];
            char dmy[16];
            std::strftime(hms, sizeof hms, "%H%M%S", &utc);
            std::strftime(dmy, sizeof dmy, "%d%m%y", &utc);
            pty.Write(test::NmeaSentence(std::string("$GPRMC,") + hms +
                                         ".00,A,4807.038,N,01131.000,E,0.0,0.0," + dmy + ",,") +
                      test::NmeaSentence(std::string("$GPGGA,") + hms +
                                         ".00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
          }
        }) {}

 private:
  std::jthread thread_;
};

// The link on the pseudo-terminal, feeding `feed` from its sentence events.
struct FeedingLink {
  explicit FeedingLink(const std::string& socketPath) : Feed(socketPath) {
    Rx.Attach(Link);
    auto sentence = [this](TGpsNmea& link, const std::string&) {
      Feed.Sentence(link.RaisedSentence());
    };
    Link.SetOnGPRMC(sentence);
    Link.SetOnGPGGA(sentence);
    Link.SetOnGpsStart([this](TGpsNmea& link, const std::string&) { Feed.Open(link.Bauds()); });
    Link.SetOnGpsStop([this](TGpsNmea&, const std::string&) { Feed.Close(); });
  }
  ~FeedingLink() { Link.Close(); }
  // Serves the link's sentences for `d`.
  void Serve(milliseconds d) {
    Rx.Dispatcher.RunUntil([] { return false; }, d);
  }

  test::GpsReceiverFixture Rx;
  TGpsNmea Link;
  TChronyFeed Feed;
};

struct Tracking {
  std::string Name;
  int Stratum = 0;
  double Offset = 0;  // the system clock's, seconds
};

std::optional<Tracking> ReadTracking(const std::string& chronyc, const std::string& prefix,
                                     int port) {
  const test::TCommandResult r =
      test::RunShell(prefix + test::ShellQuote(chronyc) + " -h 127.0.0.1 -p " +
                     std::to_string(port) + " -c -n tracking 2>&1");
  const std::vector<std::string> f = CsvFields(r.Output);
  if (r.ExitCode != 0 || f.size() < 5) return std::nullopt;
  return Tracking{f[1], std::atoi(f[2].c_str()), std::atof(f[4].c_str())};
}

// The reach of source `name` in `sources`, 0 when it is not listed.
int Reach(const std::string& chronyc, int port, const std::string& name) {
  const test::TCommandResult r = test::RunShell(test::ShellQuote(chronyc) + " -h 127.0.0.1 -p " +
                                                std::to_string(port) + " -c -n sources 2>&1");
  std::stringstream in(r.Output);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = CsvFields(line);
    if (f.size() > 5 && f[2] == name) return std::stoi(f[5], nullptr, 8);
  }
  return 0;
}

std::string ChronydCommand(const std::string& chronyd, const fs::path& conf) {
  return test::ShellQuote(chronyd) + " -x -d -u root -f " + test::ShellQuote(conf.string());
}

constexpr milliseconds kLag{120};
constexpr int kCmdPort = 3290;

void WriteReferenceConf(const fs::path& conf, const fs::path& dir) {
  std::ofstream(conf) << "refclock SOCK " << (dir / "gps.sock").string()
                      << " refid GPS poll 2 filter 4 delay 0.2\n"
                      << "allow 10.29.0.0/24\n"
                      << "bindcmdaddress 127.0.0.1\n"
                      << "bindcmdaddress /\n"
                      << "cmdport " << kCmdPort << "\n"
                      << "cmdallow 127.0.0.1\n"
                      << "pidfile " << (dir / "a.pid").string() << "\n";
}

[[maybe_unused]] const bool kServedChild =
    test::RegisterChildTest("ChronydFeedChild", "GpsIsStratum1AndServedToTheNetwork", kMarker, [] {
      ASSERT_TRUE(test::BringLoopbackUp());
      const std::string chronyd = *ScriptOutput("chronyd-path.sh");
      const std::string chronyc = *ScriptOutput("chronyd-path.sh chronyc");
      const test::ScratchDir dir;
      const fs::path d = dir.Path();
      WriteReferenceConf(d / "a.conf", d);
      Chronyd reference(ChronydCommand(chronyd, d / "a.conf"), d / "a.log");
      reference.Start();

      // The network it serves: a veth pair to a second namespace, where a
      // second chronyd takes its time from the first.
      std::ofstream(d / "b.conf") << "server 10.29.0.1 iburst minpoll 0 maxpoll 0\n"
                                  << "port 0\n"
                                  << "bindcmdaddress 127.0.0.1\n"
                                  << "bindcmdaddress /\n"
                                  << "cmdport " << kCmdPort << "\n"
                                  << "pidfile " << (d / "b.pid").string() << "\n";
      std::ofstream(d / "b.sh") << "until ip link show vb >/dev/null 2>&1; do sleep 0.05; done\n"
                                << "ip link set lo up && ip addr add 10.29.0.2/24 dev vb && "
                                   "ip link set vb up && exec "
                                << ChronydCommand(chronyd, d / "b.conf") << "\n";
      Chronyd second("/usr/bin/unshare --net /bin/sh " + test::ShellQuote((d / "b.sh").string()),
                     d / "b.log");
      second.Start();
      std::this_thread::sleep_for(200ms);
      const std::string pid = std::to_string(second.Pid());
      const test::TCommandResult veth =
          test::RunShell("ip link add va type veth peer name vb netns " + pid +
                         " && ip addr add 10.29.0.1/24 dev va && ip link set va up 2>&1");
      ASSERT_EQ(veth.ExitCode, 0) << veth.Output;

      FeedingLink f((d / "gps.sock").string());
      ASSERT_TRUE(f.Link.Open());
      const LaggingReceiver receiver(f.Rx.Pty, kLag);

      // chronyd selects the source after four polls of four samples.
      std::optional<Tracking> a;
      const auto giveUp = steady_clock::now() + 90s;
      bool selected = false;
      while (!selected && steady_clock::now() < giveUp) {
        f.Serve(1s);
        a = ReadTracking(chronyc, "", kCmdPort);
        selected = a && a->Name == "GPS" && a->Stratum == 1 &&
                   std::abs(a->Offset + duration<double>(kLag).count()) < 0.005;
      }
      ASSERT_TRUE(selected) << (a ? a->Name + " stratum " + std::to_string(a->Stratum) +
                                        " offset " + std::to_string(a->Offset)
                                  : std::string("no tracking"))
                            << "\nfeed state " << static_cast<int>(f.Feed.State()) << ", "
                            << f.Feed.SamplesSent() << " sent\n"
                            << reference.Log();
      EXPECT_EQ(f.Feed.State(), TChronyFeedState::Sent);

      // The time served: the second chronyd, stratum 2, the same offset.
      const std::string enterB = "/usr/bin/nsenter -t " + pid + " -n ";
      std::optional<Tracking> b;
      bool served = false;
      while (!served && steady_clock::now() < giveUp) {
        f.Serve(1s);
        b = ReadTracking(chronyc, enterB, kCmdPort);
        served = b && b->Stratum == 2 && b->Name == "10.29.0.1" &&
                 std::abs(b->Offset + duration<double>(kLag).count()) < 0.005;
      }
      EXPECT_TRUE(served) << (b ? b->Name + " stratum " + std::to_string(b->Stratum) + " offset " +
                                      std::to_string(b->Offset)
                                : std::string("no tracking"))
                          << "\n"
                          << second.Log();
      std::printf(
          "reference: %s, stratum %d, offset %.6f s; served: %s, stratum %d, offset %.6f s\n",
          a->Name.c_str(), a->Stratum, a->Offset, b ? b->Name.c_str() : "-", b ? b->Stratum : 0,
          b ? b->Offset : 0.0);
      std::printf("CHILD-CHRONYD-SERVED-RAN\n");
    });

TEST(ChronydFeedTest, GpsIsStratum1AndServedToTheNetwork) {
  if (!ChronyFound()) TALVIK_PREREQUISITE_MISSING() << kChronyMissing;
  test::ExpectChildrenRunInPrivateNetwork("ChronydFeedChild", kMarker, "CHILD-CHRONYD-SERVED-RAN");
}

[[maybe_unused]] const bool kRestartChild = test::RegisterChildTest(
    "ChronydRestartChild", "SamplesResumeWhenChronydStartsAgain", kMarker, [] {
      ASSERT_TRUE(test::BringLoopbackUp());
      const std::string chronyd = *ScriptOutput("chronyd-path.sh");
      const std::string chronyc = *ScriptOutput("chronyd-path.sh chronyc");
      const test::ScratchDir dir;
      const fs::path d = dir.Path();
      const fs::path socket = d / "gps.sock";
      WriteReferenceConf(d / "a.conf", d);

      // No chronyd yet: the link reads on, nothing is sent.
      FeedingLink f(socket.string());
      ASSERT_TRUE(f.Link.Open());
      const LaggingReceiver receiver(f.Rx.Pty, kLag);
      f.Serve(3s);
      EXPECT_EQ(f.Feed.State(), TChronyFeedState::NoSocket);
      EXPECT_EQ(f.Feed.SamplesSent(), 0u);

      Chronyd reference(ChronydCommand(chronyd, d / "a.conf"), d / "a.log");
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "chronyd started" : "chronyd started again");
        reference.Start();
        ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(socket); }, 10s)) << reference.Log();
        // Found within two cycles of the socket's coming.
        const std::uint64_t before = f.Feed.SamplesSent();
        f.Serve(2100ms);
        EXPECT_GT(f.Feed.SamplesSent(), before);
        EXPECT_EQ(f.Feed.State(), TChronyFeedState::Sent);
        // chronyd takes them: its source is reached.
        bool reached = false;
        for (int i = 0; i < 15 && !reached; ++i) {
          f.Serve(1s);
          reached = Reach(chronyc, kCmdPort, "GPS") != 0;
        }
        EXPECT_TRUE(reached) << reference.Log();
        // Killed: its socket stays, read by nobody.
        reference.Stop(SIGKILL);
        f.Serve(2100ms);
        EXPECT_EQ(f.Feed.State(), TChronyFeedState::NoSocket);
      }
      std::printf("CHILD-CHRONYD-RESTART-RAN\n");
    });

TEST(ChronydFeedTest, SamplesResumeWhenChronydStartsAgain) {
  if (!ChronyFound()) TALVIK_PREREQUISITE_MISSING() << kChronyMissing;
  test::ExpectChildrenRunInPrivateNetwork("ChronydRestartChild", kMarker,
                                          "CHILD-CHRONYD-RESTART-RAN");
}

}  // namespace
}  // namespace talvik
