/*
 * Checks that DropCapabilities leaves a process without rights while CAP_SYS_TIME stays in its
 * bounding set, and that FileHasClockRight recognises a file carrying that right. The drop runs in
 * a child process, so the test process keeps its own rights for later tests.
 */
#include <gtest/gtest.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "privilege/ClockRight.h"
#include "support/ChildProcess.h"
#include "support/Prerequisite.h"

namespace talvik {
namespace {

// The text is copied before cap_free, which must release both the string and the capability state.
// A process without capabilities reads "=".
std::string ProcessCaps() {
  cap_t caps = cap_get_proc();
  char* text = cap_to_text(caps, nullptr);
  std::string out = text;
  cap_free(text);
  cap_free(caps);
  return out;
}

TEST(ClockRightTest, TheWindowKeepsNoRight) {
  if (geteuid() != 0) {
    TALVIK_PREREQUISITE_MISSING() << "runs as root, whose rights the window must drop";
  }
  EXPECT_TRUE(test::TrueInChild([] {
    if (!DropCapabilities()) return false;
    // The bounding set keeps CAP_SYS_TIME alone, for the helper to gain.
    bool othersBound = false;
    for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap) {
      // Numbers the kernel does not know are skipped first, since cap_get_bound returns -1 for
      // them and that would count as bound.
      if (cap != CAP_SYS_TIME && CAP_IS_SUPPORTED(cap) && cap_get_bound(cap) != 0)
        othersBound = true;
    }
    return ProcessCaps() == "=" && ClockRightInBoundingSet() && !othersBound;
  }));
}

// Only a file that carries CAP_SYS_TIME both permitted and effective can
// set the clock for whoever runs it.
TEST(ClockRightTest, TellsWhetherAFileCarriesTheRight) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("talvik-right-" + std::to_string(::getpid()));
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(FileHasClockRight(file.string()));
  EXPECT_FALSE(FileHasClockRight((file.string() + "-missing")));
  if (geteuid() == 0) {
    // Permitted alone must be refused, both together accepted. Setting file capabilities takes
    // privilege, hence the root check.
    for (const char* caps : {"cap_sys_time+p", "cap_sys_time+ep"}) {
      cap_t wanted = cap_from_text(caps);
      ASSERT_EQ(cap_set_file(file.c_str(), wanted), 0) << caps;
      cap_free(wanted);
      EXPECT_EQ(FileHasClockRight(file.string()), std::string(caps) == "cap_sys_time+ep") << caps;
    }
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace talvik
