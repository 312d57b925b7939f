#include "clock/HelperClock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "clock/HelperArguments.h"
#include "clockhelper/ClockRequest.h"
#include "privilege/ClockRight.h"

namespace talvik {
namespace {

// The file actions and attributes of one spawn, released however it ends.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* Actions() { return &actions_; }
  posix_spawnattr_t* Attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

HelperClock::HelperClock(std::string helper) : helper_(std::move(helper)) {}

TDateTime HelperClock::NowUtc() const { return reader_.NowUtc(); }

bool HelperClock::SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) {
  lastStatus_ = -1;
  startError_ = 0;
  lastMessage_.clear();
  // The instant the time belongs to is read last, just before the start:
  // the helper adds whatever passes from here on.
  timespec instant{};
  clock_gettime(CLOCK_MONOTONIC, &instant);
  std::string utcText = UtcArgument(utc);
  std::string instantText = MonotonicArgument(instant);
  std::string uncertaintyText = UncertaintyArgument(uncertainty);
  char* const argv[] = {helper_.data(), utcText.data(), instantText.data(), uncertaintyText.data(),
                        nullptr};
  char* const envp[] = {nullptr};

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    lastMessage_ = std::strerror(errno);
    return false;
  }
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.Actions(), out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(setup.Actions(), out[1], STDERR_FILENO);
  // Nothing else of this process (sockets, the serial port) reaches it.
  posix_spawn_file_actions_addclosefrom_np(setup.Actions(), STDERR_FILENO + 1);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(setup.Attributes(), &none);
  posix_spawnattr_setflags(setup.Attributes(), POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int started =
      posix_spawn(&pid, helper_.c_str(), setup.Actions(), setup.Attributes(), argv, envp);
  close(out[1]);
  if (started != 0) {
    startError_ = started;
    close(out[0]);
    lastMessage_ = helper_ + " : " + std::strerror(started);
    return false;
  }
  char chunk[512];
  for (;;) {
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n > 0) {
      lastMessage_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  // Only the helper's own word counts: a status that was never read (the
  // kernel reaps children itself while SIGCHLD is ignored) is no setting.
  int status = 0;
  pid_t ended = -1;
  do {
    ended = waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != pid) {
    lastMessage_ += "waitpid : " + std::string(std::strerror(errno));
    return false;
  }
  if (WIFSIGNALED(status)) {
    lastMessage_ += helper_ + " : arrete par le signal " + std::to_string(WTERMSIG(status));
    return false;
  }
  lastStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return lastStatus_ == kHelperDone;
}

TClockRefusal HelperClock::LastRefusal() const {
  const bool noRight =
      lastStatus_ == kHelperNoRight || startError_ == EACCES || startError_ == EPERM;
  if (noRight) return TClockRefusal::NoRight;
  return startError_ == ENOENT ? TClockRefusal::NoSetter : TClockRefusal::Other;
}

void RestoreDefaultChildSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

TClockRight ClockHelperRight(const std::string& helper) {
  struct stat info {};
  if (stat(helper.c_str(), &info) != 0) return TClockRight::HelperMissing;
  // access() decides with the real user and the groups this session has:
  // a user added to the group since logging in is not in it yet.
  if (access(helper.c_str(), X_OK) != 0) return TClockRight::NotAllowed;
  // Whoever starts it, the helper gains the right only within this
  // process's bounding set; root gains it whatever the file carries.
  if (!ClockRightInBoundingSet()) return TClockRight::HelperWithoutRight;
  if (geteuid() == 0 || FileHasClockRight(helper)) return TClockRight::Granted;
  return TClockRight::HelperWithoutRight;
}

std::string ChooseClockHelper(const std::string& self, const std::string& builtProgram,
                              const std::string& builtHelper, const std::string& installedHelper) {
  std::error_code error;
  const bool built = !self.empty() && !builtProgram.empty() &&
                     std::filesystem::equivalent(self, builtProgram, error) && !error;
  return built ? builtHelper : installedHelper;
}

}  // namespace talvik
