/*
 * Runs a callable in a forked child and carries its result back through the exit status.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace talvik::test {

int ExitStatusInChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // _exit skips atexit handlers and stdio flushing, which could repeat output the parent had
  // buffered before the fork.
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool TrueInChild(const std::function<bool()>& check) {
  return ExitStatusInChild([&] { return check() ? 0 : 1; }) == 0;
}

}  // namespace talvik::test
