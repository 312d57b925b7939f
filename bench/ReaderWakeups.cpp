// How often the link's reader thread wakes: the program's link on a
// pseudo-terminal (listed as ttyUSB0 = COM33 in a private sysfs tree), in
// three phases of SECONDS each — a silent line (the speed search, then
// nothing), a receiver sending an RMC and a GGA once a second, and the same
// receiver gone mute — counting the reader thread's voluntary context
// switches from /proc. Each read that times out wakes it once
// (VTIME, 100 ms): a check of the receiver's state that woke it on its own
// would show as more than ten a second on a quiet line.
//
//   talvik_bench_wakeups [SECONDS]     (default 10)
//   <phase> seconds=<s> reader_wakeups_per_s=<n>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "gps/GpsNmea.h"
#include "support/GpsFixtures.h"

namespace {

using namespace std::chrono_literals;

std::set<long> Tasks() {
  std::set<long> tasks;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') tasks.insert(std::atol(entry->d_name));
    ::closedir(dir);
  }
  return tasks;
}

long long ContextSwitches(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long long total = 0;
  std::string key;
  while (status >> key) {
    long long value = 0;
    // A wake-up ends a wait the thread went into itself; being preempted
    // by the machine's other work is not one.
    if (key == "voluntary_ctxt_switches:") {
      status >> value;
      total += value;
    }
  }
  return total;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace talvik;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;

  test::GpsReceiverFixture rx;
  TGpsNmea link;
  rx.Attach(link);
  test::PtyPair& pty = rx.Pty;
  test::TestDispatcher& dispatcher = rx.Dispatcher;

  const std::set<long> before = Tasks();
  if (!link.Open()) {
    std::fprintf(stderr, "cannot open the link\n");
    return 1;
  }
  long reader = 0;
  for (long tid : Tasks())
    if (!before.count(tid)) reader = tid;
  if (reader == 0) {
    std::fprintf(stderr, "no reader thread found\n");
    return 1;
  }

  std::atomic<bool> sending = false;
  std::atomic<bool> done = false;
  std::jthread receiver([&] {
    while (!done) {
      if (sending)
        pty.Write(
            test::NmeaSentence(
                "$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,150626,003.1,W") +
            test::NmeaSentence("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
      std::this_thread::sleep_for(1s);
    }
  });

  const auto phase = [&](const char* name, bool send) {
    sending = send;
    const long long start = ContextSwitches(reader);
    const auto t0 = std::chrono::steady_clock::now();
    dispatcher.RunUntil([] { return false; }, std::chrono::seconds(seconds));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = static_cast<double>(ContextSwitches(reader) - start) / elapsed;
    std::printf("%s seconds=%.1f reader_wakeups_per_s=%.1f\n", name, elapsed, rate);
    std::fflush(stdout);
  };
  phase("silent", false);
  phase("sending_1hz", true);
  phase("mute", false);
  done = true;
  receiver.join();
  link.Close();
  dispatcher.RunPending();
  return 0;
}
