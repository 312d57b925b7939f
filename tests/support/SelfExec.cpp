/*
 * Lets a test run cases of its own binary in a child process and collect the outcome. SelfCommand
 * builds a command line that sets the marker, RunShell runs it, and in the child IsChild sees the
 * marker, so RegisterChildTest adds the cases that the parent lacks.
 */
#include "support/SelfExec.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace talvik::test {

std::string SelfExePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (const char c : text) {
    // A quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens them:
    // it's becomes 'it'\''s'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

TCommandResult RunShell(const std::string& command) {
  TCommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.Output.append(chunk, n);
  const int status = pclose(pipe);
  // A command killed by a signal keeps the -1.
  if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

std::string SelfCommand(const std::string& filter, const std::string& marker) {
  // With exec the binary replaces the shell, so its own end is what pclose reports.
  return marker + "=1 exec " + ShellQuote(SelfExePath()) + " " +
         ShellQuote("--gtest_filter=" + filter);
}

bool IsChild(const char* marker) {
  const char* value = std::getenv(marker);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

namespace {

class ChildTest : public ::testing::Test {
 public:
  explicit ChildTest(std::function<void()> body) : body_(std::move(body)) {}
  void TestBody() override { body_(); }

 private:
  std::function<void()> body_;
};

}  // namespace

bool RegisterChildTest(const char* suite, const char* name, const char* marker,
                       std::function<void()> body, const char* file, int line) {
  // The factory copies the body for each test object, so that repeated runs work.
  if (!IsChild(marker)) return false;
  ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line,
                          [body = std::move(body)]() -> ChildTest* { return new ChildTest(body); });
  return true;
}

}  // namespace talvik::test
