#include "support/Chronyd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/SelfExec.h"

namespace talvik::test {

std::optional<std::string> FindChronyd(const std::string& sourceDir) {
  TCommandResult r = RunShell(ShellQuote(sourceDir + "/scripts/chronyd-path.sh") + " 2>/dev/null");
  if (r.ExitCode != 0) return std::nullopt;
  while (!r.Output.empty() && r.Output.back() == '\n') r.Output.pop_back();
  return r.Output;
}

pid_t StartChronyd(const std::string& chronyd, const std::string& conf, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execl(chronyd.c_str(), "chronyd", "-x", "-d", "-u", "root", "-f", conf.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void StopChronyd(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

}  // namespace talvik::test
