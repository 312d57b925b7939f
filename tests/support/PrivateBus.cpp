#include "support/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace talvik::test {

namespace {

namespace fs = std::filesystem;

// Anyone may own any name and send anything: the bus is the test's alone.
constexpr char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=@DIR@/bus</listen>
  <servicedir>@DIR@/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// The daemon prints its address once it listens: a few milliseconds, far
// more on a loaded machine.
constexpr int kStartMsecs = 30'000;

std::string WithDir(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at))
    text.replace(at, 5, dir);
  return text;
}

}  // namespace

PrivateBus::PrivateBus() {
  if (!dir_.Path().empty()) fs::create_directories(fs::path(dir_.Path()) / "services");
}

PrivateBus::~PrivateBus() {
  if (daemon_ <= 0) return;
  ::kill(daemon_, SIGTERM);
  int status = 0;
  while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
  }
}

void PrivateBus::AddService(const std::string& name, const std::string& command) {
  std::ofstream(fs::path(dir_.Path()) / "services" / (name + ".service"))
      << "[D-BUS Service]\nName=" << name << "\nExec=" << command << "\n";
}

bool PrivateBus::Start() {
  if (dir_.Path().empty()) {
    error_ = "no scratch folder";
    return false;
  }
  const std::string config = (fs::path(dir_.Path()) / "bus.conf").string();
  std::ofstream(config) << WithDir(kConfig, dir_.Path());

  int out[2];
  if (::pipe(out) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  const std::string configArg = "--config-file=" + config;
  const std::string printArg = "--print-address=" + std::to_string(out[1]);
  // The daemon's own words, and those of the services it starts, go to a
  // log beside its socket.
  const std::string log = (fs::path(dir_.Path()) / "bus.log").string();
  daemon_ = ::fork();
  if (daemon_ == 0) {
    ::close(out[0]);
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd >= 0) {
      ::dup2(logFd, STDOUT_FILENO);
      ::dup2(logFd, STDERR_FILENO);
    }
    const char* argv[] = {kDaemon,       configArg.c_str(), "--nofork",
                          "--nopidfile", printArg.c_str(),  nullptr};
    ::execv(kDaemon, const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(out[1]);
  if (daemon_ < 0) {
    ::close(out[0]);
    error_ = std::strerror(errno);
    return false;
  }
  std::string line;
  pollfd wait{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&wait, 1, kStartMsecs) > 0) {
    char chunk[256];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    line.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (line.find('\n') == std::string::npos) {
    std::ifstream said(log);
    error_ = std::string(kDaemon) + " gave no address: " +
             std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
    return false;
  }
  address_ = line.substr(0, line.find('\n'));
  return true;
}

}  // namespace talvik::test
