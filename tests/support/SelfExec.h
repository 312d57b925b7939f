#pragma once

#include <functional>
#include <string>

namespace talvik::test {

// Path of the running test binary, for tests that run some of their own
// cases again in a restricted child process.
std::string SelfExePath();

// `text` quoted for /bin/sh.
std::string ShellQuote(const std::string& text);

struct TCommandResult {
  int ExitCode = -1;   // -1 when the command did not end normally
  std::string Output;  // standard output and standard error together
};

// Runs `command` with /bin/sh and waits for it.
TCommandResult RunShell(const std::string& command);

// The shell command that runs this binary's cases matching `filter`, with
// the environment variable `marker` set to 1 so that child-only cases run.
std::string SelfCommand(const std::string& filter, const std::string& marker);

// True in a child started by SelfCommand with `marker`.
bool IsChild(const char* marker);

// Registers `body` as the test suite.name, in a child started by SelfCommand
// with `marker` only: anywhere else the case does not exist, so that it
// neither runs outside the restricted child nor shows as skipped beside the
// parent test that starts it. Call it while static objects are created;
// the caller's file and line come by default, for the test's reports:
//
//   [[maybe_unused]] const bool kChild = test::RegisterChildTest(
//       "ClockChild", "RefusedWithoutTheRight", kMarker, [] { ... });
bool RegisterChildTest(const char* suite, const char* name, const char* marker,
                       std::function<void()> body, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

}  // namespace talvik::test
