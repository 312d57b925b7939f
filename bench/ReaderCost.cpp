// Reader cost: one pacer streams a receiver capture at 4800 baud pace (480
// bytes a second, one byte at a time, as a UART delivers them) into two
// pseudo-terminals at once: one read by our link (talvik_bench_link), the
// other by gpsd (`gpsd -N -n -b -s 4800`, read-only, in the foreground).
// Which pseudo-terminal gets each byte first alternates by default: the
// reader woken first is charged much more for the same work, so a fixed
// order measures the order (ORDER below shows it).
// Both readers are started here and ended here (SIGTERM to their own
// process ids). The figure is the CPU time (user + system, all threads,
// nanosecond clock of each process) each reader spends while the stream
// runs, from 2 s after their start to 0.5 s after the last byte.
//
//   talvik_bench_reader_cost CAPTURE SECONDS LINK_PROGRAM [GPSD [ORDER]]
// ORDER: "alternate" (the default), "ours-first" or "gpsd-first".
// prints
//   reader_cost seconds=<s> bytes=<n> ours_cpu_s=<s> gpsd_cpu_s=<s> ratio=<ours/gpsd>
//     pacer_cpu_s=<s> dropped=<bytes not written>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TPty {
  int Far = -1;
  int Device = -1;
  std::string Path;
};

// A TCP port of loopback that nothing holds now, for gpsd's own socket.
int FreeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 29471;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

TPty OpenRawPty() {
  TPty pty;
  char name[128] = {};
  if (::openpty(&pty.Far, &pty.Device, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  termios tio{};
  ::tcgetattr(pty.Device, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(pty.Device, TCSANOW, &tio);
  // The readers open the device themselves; ours stays open so that a
  // reader's late start or early end never hangs the far side up.
  ::fcntl(pty.Device, F_SETFD, FD_CLOEXEC);
  ::fcntl(pty.Far, F_SETFD, FD_CLOEXEC);
  ::fcntl(pty.Far, F_SETFL, ::fcntl(pty.Far, F_GETFL) | O_NONBLOCK);
  pty.Path = name;
  return pty;
}

pid_t Spawn(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  return pid;
}

double CpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void SleepUntil(timespec t) {
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

timespec Plus(timespec t, long long ns) {
  ns += t.tv_nsec;
  t.tv_sec += ns / 1'000'000'000;
  t.tv_nsec = ns % 1'000'000'000;
  return t;
}

// The capture's bytes without the comment lines ("#...") that the capture
// files carry and a receiver does not send.
std::string ReceiverBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    bytes += line + "\n";
  }
  return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s CAPTURE SECONDS LINK_PROGRAM [GPSD [ORDER]]\n", argv[0]);
    return 2;
  }
  const std::string capture = ReceiverBytes(argv[1]);
  const int seconds = std::stoi(argv[2]);
  const std::string gpsd = argc > 4 ? argv[4] : "/usr/sbin/gpsd";
  const std::string order = argc > 5 ? argv[5] : "alternate";
  if (order != "alternate" && order != "ours-first" && order != "gpsd-first") {
    std::fprintf(stderr, "unknown order %s\n", order.c_str());
    return 2;
  }
  if (capture.empty()) {
    std::fprintf(stderr, "empty capture %s\n", argv[1]);
    return 1;
  }
  constexpr long long kBytesPerSecond = 480;  // 4800 baud, 8N1
  const long long bytes = seconds * kBytesPerSecond;

  TPty ours = OpenRawPty();
  TPty theirs = OpenRawPty();
  const pid_t oursPid = Spawn({argv[3], ours.Path});
  // Port 2947, or any fixed one, may be taken by another gpsd (another run
  // of this benchmark among them): a port the system finds free.
  const pid_t gpsdPid = Spawn(
      {gpsd, "-N", "-n", "-b", "-s", "4800", "-S", std::to_string(FreeTcpPort()), theirs.Path});

  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  start = Plus(start, 2'000'000'000LL);
  SleepUntil(start);
  const double ours0 = CpuSeconds(oursPid);
  const double gpsd0 = CpuSeconds(gpsdPid);
  if (ours0 < 0 || gpsd0 < 0) {
    std::fprintf(stderr, "a reader did not start (ours %d, gpsd %d)\n", ours0 >= 0, gpsd0 >= 0);
    ::kill(oursPid, SIGTERM);
    ::kill(gpsdPid, SIGTERM);
    ::waitpid(oursPid, nullptr, 0);
    ::waitpid(gpsdPid, nullptr, 0);
    return 1;
  }

  long long dropped = 0;
  for (long long i = 0; i < bytes; ++i) {
    SleepUntil(Plus(start, i * 1'000'000'000LL / kBytesPerSecond));
    const char byte = capture[static_cast<std::size_t>(i) % capture.size()];
    const bool oursFirst = order == "alternate" ? i % 2 == 0 : order == "ours-first";
    const int first = oursFirst ? ours.Far : theirs.Far;
    const int second = oursFirst ? theirs.Far : ours.Far;
    if (::write(first, &byte, 1) != 1) ++dropped;
    if (::write(second, &byte, 1) != 1) ++dropped;
  }
  SleepUntil(Plus(start, seconds * 1'000'000'000LL + 500'000'000LL));
  const double ours1 = CpuSeconds(oursPid);
  const double gpsd1 = CpuSeconds(gpsdPid);

  ::kill(oursPid, SIGTERM);
  ::kill(gpsdPid, SIGTERM);
  ::waitpid(oursPid, nullptr, 0);
  ::waitpid(gpsdPid, nullptr, 0);

  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  const double pacer = self.ru_utime.tv_sec + self.ru_utime.tv_usec / 1e6 + self.ru_stime.tv_sec +
                       self.ru_stime.tv_usec / 1e6;
  const double oursCpu = ours1 - ours0;
  const double gpsdCpu = gpsd1 - gpsd0;
  std::fflush(stdout);
  std::printf(
      "reader_cost seconds=%d bytes=%lld ours_cpu_s=%.4f gpsd_cpu_s=%.4f ratio=%.3f "
      "pacer_cpu_s=%.3f dropped=%lld\n",
      seconds, bytes, oursCpu, gpsdCpu, gpsdCpu > 0 ? oursCpu / gpsdCpu : 0.0, pacer, dropped);
  return ours1 < 0 || gpsd1 < 0 ? 1 : 0;
}
