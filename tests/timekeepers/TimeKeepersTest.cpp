// The time daemons found from their run-time files, on a directory tree
// standing for /run and /proc, and the keeper named from them and from what
// systemd says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "timekeepers/TimeDaemons.h"
#include "timekeepers/TimeKeeper.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

// One folder of the fake /proc: Pid is its name, Comm and Argv become its comm and cmdline files.
struct TProcess {
  std::string Pid;
  std::string Comm;               // as the kernel writes it, with its newline
  std::vector<std::string> Argv;  // cmdline: each word ended by a NUL
};

struct TPidFile {
  std::string Path;  // under /run
  std::string Text;
};

// No Expected means that no daemon may be reported, even where pid files or processes are present.
struct Row {
  const char* Name;
  std::vector<TPidFile> PidFiles;
  std::vector<TProcess> Processes;
  std::optional<std::string> Expected;  // the daemon named, or none
};

// The parent folders come first, because ofstream creates none. The temporary stream closes at the
// end of its statement, so the text is written out before the search reads it.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A daemon is reported when its pid file holds one plain positive number, that process exists
// under /proc with the daemon's own comm, and its options let it set the clock. For example,
// ntpd.pid holding 812 while 812 is chronyd names nobody, for the file and the process must agree.
TEST(TimeDaemons, ALiveDaemonNamedByItsOwnPidFile) {
  const TProcess chronyd{"812", "chronyd\n", {"/usr/sbin/chronyd", "-F", "1"}};
  const TProcess ntpd{"640", "ntpd\n", {"/usr/sbin/ntpd", "-p", "/run/ntpd.pid", "-g"}};
  // The chronyd rows depend on how options are split: -dx groups d and x and so counts as -x,
  // while -x.conf is the value of the -f before it and -fx.conf carries its value attached. In the
  // last row chronyd is passed over and ntpd is still found.
  const Row rows[] = {
      {"nothing runs", {}, {}, std::nullopt},
      {"chronyd, Debian's place", {{"chrony/chronyd.pid", "812\n"}}, {chronyd}, "chronyd"},
      {"chronyd, the older place", {{"chronyd.pid", "812\n"}}, {chronyd}, "chronyd"},
      {"ntpd", {{"ntpd.pid", "640\n"}}, {ntpd}, "ntpd"},
      {"a pid file without a newline or with blanks", {{"ntpd.pid", "640  "}}, {ntpd}, "ntpd"},
      {"a pid file left by a dead daemon", {{"chrony/chronyd.pid", "812\n"}}, {}, std::nullopt},
      {"its number given to another program since",
       {{"chrony/chronyd.pid", "812\n"}},
       {{"812", "bash\n", {"bash"}}},
       std::nullopt},
      {"ntpd's number held by chronyd", {{"ntpd.pid", "812\n"}}, {chronyd}, std::nullopt},
      {"an empty pid file", {{"ntpd.pid", ""}}, {ntpd}, std::nullopt},
      {"a pid file that is no number", {{"ntpd.pid", "six-forty\n"}}, {ntpd}, std::nullopt},
      {"a number followed by more", {{"ntpd.pid", "640 641\n"}}, {ntpd}, std::nullopt},
      {"process 0", {{"ntpd.pid", "0\n"}}, {{"0", "ntpd\n", {}}}, std::nullopt},
      {"a negative number", {{"ntpd.pid", "-640\n"}}, {ntpd}, std::nullopt},
      {"chronyd -x leaves the clock alone",
       {{"chrony/chronyd.pid", "812\n"}},
       {{"812", "chronyd\n", {"/usr/sbin/chronyd", "-x", "-d"}}},
       std::nullopt},
      {"chronyd -x among grouped options",
       {{"chrony/chronyd.pid", "812\n"}},
       {{"812", "chronyd\n", {"chronyd", "-dx"}}},
       std::nullopt},
      {"chronyd -Q only measures",
       {{"chrony/chronyd.pid", "812\n"}},
       {{"812", "chronyd\n", {"chronyd", "-Q", "pool pool.ntp.org iburst"}}},
       std::nullopt},
      {"an x in a file name is no -x",
       {{"chrony/chronyd.pid", "812\n"}},
       {{"812", "chronyd\n", {"chronyd", "-f", "-x.conf", "-fx.conf"}}},
       "chronyd"},
      {"chronyd -x on its own, ntpd keeping the clock",
       {{"chrony/chronyd.pid", "812\n"}, {"ntpd.pid", "640\n"}},
       {{"812", "chronyd\n", {"chronyd", "-x"}}, ntpd},
       "ntpd"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const test::ScratchDir scratch;
    // An empty path would turn run and proc into relative folders under the working directory.
    ASSERT_FALSE(scratch.Path().empty());
    const TRunTimePaths paths{fs::path(scratch.Path()) / "run", fs::path(scratch.Path()) / "proc"};
    // Both folders exist in every row, so the first row tests empty folders and not missing ones.
    fs::create_directories(paths.Run);
    fs::create_directories(paths.Proc);
    for (const TPidFile& f : r.PidFiles) Write(paths.Run / f.Path, f.Text);
    for (const TProcess& p : r.Processes) {
      Write(paths.Proc / p.Pid / "comm", p.Comm);
      std::string cmdline;
      // The NUL is added as a char, since a "\0" literal would append nothing; an empty Argv gives
      // an empty file.
      for (const std::string& word : p.Argv) cmdline += word + '\0';
      Write(paths.Proc / p.Pid / "cmdline", cmdline);
    }

    const std::optional<TTimeKeeper> found = RunningTimeDaemon(paths);
    // This must be an assertion, since the name comparison below dereferences Expected; a mismatch
    // ends the test, later rows included.
    ASSERT_EQ(found.has_value(), r.Expected.has_value());
    if (found) {
      EXPECT_EQ(found->Name, *r.Expected);
      // A pid file says nothing of the daemon's synchronisation.
      EXPECT_FALSE(found->Synchronised.has_value());
    }
  }
}

// A pid file that is no file: a FIFO, which blocks whoever opens or reads
// it until a writer comes, and a link to /dev/zero, whose one line never
// ends. Each is passed over at once, without growing, and the next daemon's
// file still counts. Read in a child that an alarm ends: a reader that
// waits or grows dies there instead of holding the suite.
TEST(TimeDaemons, ARunTimeFileThatIsNoFileIsPassedOverAtOnce) {
  struct Row {
    const char* Name;
    std::function<bool(const fs::path&)> Make;
  };
  const Row rows[] = {
      {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; }},
      {"a link to /dev/zero",
       [](const fs::path& at) { return ::symlink("/dev/zero", at.c_str()) == 0; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const test::ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const TRunTimePaths paths{fs::path(scratch.Path()) / "run", fs::path(scratch.Path()) / "proc"};
    fs::create_directories(paths.Run / "chrony");
    ASSERT_TRUE(r.Make(paths.Run / "chrony" / "chronyd.pid"));
    Write(paths.Run / "ntpd.pid", "640\n");
    Write(paths.Proc / "640" / "comm", "ntpd\n");
    Write(paths.Proc / "640" / "cmdline", std::string("ntpd") + '\0');

    const int status = test::ExitStatusInChild([&] {
      ::alarm(5);
      const std::optional<TTimeKeeper> found = RunningTimeDaemon(paths);
      return found && found->Name == "ntpd" ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "-1: the reader waited or grew until the alarm; 1: ntpd not found";
  }
}

// A running daemon gives the name when there is one, and systemd's answer then adds only the
// synchronisation; without a daemon, systemd's service is named if it is on.
TEST(TimeKeepers, ADaemonByItsNameElseSystemdsServiceWhenItsSynchronisationIsOn) {
  struct Row {
    const char* Name;
    std::optional<TTimeKeeper> Daemon;
    std::optional<TSystemdTimeState> Systemd;  // none: no bus, or no answer
    std::optional<std::string> Keeper;
    std::optional<bool> Synchronised;
  };
  const TTimeKeeper chronyd{"chronyd", std::nullopt};
  const Row rows[] = {
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"systemd's synchronisation off", std::nullopt, TSystemdTimeState{false, false}, std::nullopt,
       std::nullopt},
      // The kernel's flag alone (set by a hand-made setting) is no keeper.
      {"synchronised, but no service on", std::nullopt, TSystemdTimeState{false, true},
       std::nullopt, std::nullopt},
      {"timesyncd on and synchronised", std::nullopt, TSystemdTimeState{true, true},
       "systemd-timesyncd", true},
      {"timesyncd on, not yet synchronised", std::nullopt, TSystemdTimeState{true, false},
       "systemd-timesyncd", false},
      {"chronyd without a bus", chronyd, std::nullopt, "chronyd", std::nullopt},
      {"chronyd, which systemd counts as its service", chronyd, TSystemdTimeState{true, true},
       "chronyd", true},
      {"chronyd, which systemd does not list", chronyd, TSystemdTimeState{false, false}, "chronyd",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const std::optional<TTimeKeeper> keeper = TimeKeeperOf(r.Daemon, r.Systemd);
    ASSERT_EQ(keeper.has_value(), r.Keeper.has_value());
    if (!keeper) continue;
    EXPECT_EQ(keeper->Name, *r.Keeper);
    // Two optionals are compared, so unknown and false stay distinct: chronyd without a bus must
    // give none, but with systemd's {false, false} it must give false.
    EXPECT_EQ(keeper->Synchronised, r.Synchronised);
  }
}

}  // namespace
}  // namespace talvik
