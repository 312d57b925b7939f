#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/SelfExec.h"
#include "support/WithoutClockRight.h"
#include "tests/app/ProgramPath.h"
#include "tests/support/Prerequisite.h"

namespace talvik::test {
namespace {

const std::string kEntryPath = std::string(TALVIK_SOURCE_DIR) + "/data/" + kAppId + ".desktop";

// The value of `key` in the desktop entry's main group; empty when absent.
std::string EntryValue(const std::string& key) {
  std::ifstream entry(kEntryPath);
  std::string line;
  bool mainGroup = false;
  while (std::getline(entry, line)) {
    if (!line.empty() && line[0] == '[') mainGroup = line == "[Desktop Entry]";
    if (mainGroup && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// The program the build made, started whole with tests/app/window-identity.sh
// on a display of its own (`display`: x11 or wayland), as the shell command
// that runs it: without the right to set the clock where it could be gained.
TCommandResult WindowIdentity(const char* display) {
  std::string program = ShellQuote(kProgramPath);
  if (geteuid() == 0) program = WithoutClockRight(program);
  std::string script = TALVIK_SOURCE_DIR;
  script += "/tests/app/window-identity.sh";
  std::string command = ShellQuote(script);
  command += ' ';
  command += display;
  command += ' ';
  command += ShellQuote(program);
  return RunShell(command);
}

// The exit status of window-identity.sh when a tool it needs is missing.
constexpr int kToolMissing = 77;

class DesktopEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() == 0 && access(kCapsh, X_OK) != 0) {
      TALVIK_PREREQUISITE_MISSING() << "capsh (package libcap2-bin) is missing: root runs the "
                                       "program only without the right to set the clock";
    }
  }
};

// The desktop matches a window to its menu entry on X11 by the window's
// class (WM_CLASS's second string), which the entry names in
// StartupWMClass.
TEST_F(DesktopEntryTest, TheX11ClassIsTheEntrysStartupWMClass) {
  const std::string expected = EntryValue("StartupWMClass");
  ASSERT_FALSE(expected.empty()) << "no StartupWMClass in " << kEntryPath;
  const TCommandResult shown = WindowIdentity("x11");
  if (shown.ExitCode == kToolMissing) TALVIK_PREREQUISITE_MISSING() << shown.Output;
  ASSERT_EQ(shown.ExitCode, 0) << shown.Output;
  std::smatch wmClass;
  ASSERT_TRUE(std::regex_search(shown.Output, wmClass,
                                std::regex(R"re(WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)")re")))
      << shown.Output;
  EXPECT_EQ(wmClass[2].str(), expected);
}

// On Wayland by the app id, which must be the entry's file name without
// ".desktop".
TEST_F(DesktopEntryTest, TheWaylandAppIdIsTheEntrysName) {
  std::ifstream entry(kEntryPath);
  ASSERT_TRUE(entry.good()) << kEntryPath;
  const TCommandResult shown = WindowIdentity("wayland");
  if (shown.ExitCode == kToolMissing) TALVIK_PREREQUISITE_MISSING() << shown.Output;
  ASSERT_EQ(shown.ExitCode, 0) << shown.Output;
  EXPECT_EQ(shown.Output, std::string(kAppId) + "\n");
}

}  // namespace
}  // namespace talvik::test
