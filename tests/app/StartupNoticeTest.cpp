// The notice shown at start: the advice each state calls for, the facts as
// each user sees them, the system's time service found over a bus of the
// test's own and from a run-time tree, and a box whose text can be copied.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/QtDialogs.h"
#include "app/StartupNotice.h"
#include "app/TimedateQuery.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/ScratchDir.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SelfExec.h"

namespace talvik::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstalledHelper[] = "/usr/libexec/talvik-time/set-clock";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- The notice's text ---

// Each state gets its own advice, and none of another's: above all, no
// setcap on a helper any account may run, no group where nothing can
// succeed, and the administrator types the user's own name.
TEST(StartupNoticeTest, EachStateGetsItsOwnAdvice) {
  const TTimeKeeper timesyncd{"systemd-timesyncd", true};
  struct Row {
    const char* Name;
    TStartupFacts Facts;
    std::vector<std::string> Says;
    std::vector<std::string> Never;
  };
  const auto facts = [](TClockAccess access, bool root = false, bool installed = true,
                        std::optional<TTimeKeeper> keeper = std::nullopt) {
    return TStartupFacts{"marie", root, kInstalledHelper, installed, access, std::move(keeper)};
  };
  const std::vector<std::string> failing = {"ne pourra pas mettre l'horloge du PC à l'heure"};
  const Row rows[] = {
      {"allowed, nothing else", facts(TClockAccess::Granted), {}, {}},
      {"outside the group",
       facts(TClockAccess::NotAllowed),
       {failing[0], "sudo adduser marie talvik-time\n", "fermez la session"},
       {"$USER", "setcap", "dpkg"}},
      {"the package's helper open to every account",
       facts(TClockAccess::OpenToEveryone),
       {failing[0], "tous les comptes", "sudo dpkg --configure -a\n",
        "sudo dpkg-reconfigure talvik-time", "dpkg-statoverride", "seul root"},
       {"setcap", "adduser"}},
      {"a helper built here, open to every account",
       facts(TClockAccess::OpenToEveryone, false, false),
       {failing[0], "tous les comptes", "cmake --install"},
       {"setcap", "dpkg"}},
      {"the group's helper without its capability",
       facts(TClockAccess::WithoutCapability),
       {failing[0], std::string("sudo setcap cap_sys_time+ep ") + kInstalledHelper},
       {"adduser", "tous les comptes"}},
      {"the right outside the bounding set",
       facts(TClockAccess::NoRightHere),
       {failing[0], "aucune mise à l'heure ne peut réussir ici", "conteneur"},
       {"setcap", "adduser", "dpkg"}},
      {"no helper",
       facts(TClockAccess::HelperMissing),
       {failing[0], std::string(kInstalledHelper) + " est introuvable"},
       {"setcap", "adduser"}},
      {"root",
       facts(TClockAccess::Granted, true),
       {"root", "ni nécessaire ni prudent", "écrire dans tous les fichiers de root"},
       {"ne pourra pas", "setcap"}},
      {"a time service, synchronised",
       facts(TClockAccess::Granted, false, true, timesyncd),
       {"systemd-timesyncd", "qui est synchronisé", "corrigera ou annulera",
        "Elles restent possibles", "sudo timedatectl set-ntp false"},
       {"ne pourra pas"}},
      {"a time service not yet synchronised",
       facts(TClockAccess::Granted, false, true, TTimeKeeper{"systemd-timesyncd", false}),
       {"pas encore synchronisé", "corrigera ou annulera"},
       {"qui est synchronisé"}},
      {"chronyd, its synchronisation unknown",
       facts(TClockAccess::Granted, false, true, TTimeKeeper{"chronyd", std::nullopt}),
       {"par chronyd", "corrigera ou annulera"},
       {"synchronisé", "timedatectl"}},
      {"outside the group, as root, with a time service",
       facts(TClockAccess::NotAllowed, true, true, timesyncd),
       {"ni nécessaire", "sudo adduser marie talvik-time", "systemd-timesyncd"},
       {}},
  };
  // Words this program's own texts once wrote without their accents.
  const char* const unaccented[] = {" a l'heure", "echoue",     "capacite",  "systeme",
                                    " deja",      "necessaire", "demarrage", "recepteur"};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // The keeper is told with the first setting it will undo, not at start.
    const std::string notice = StartupNotice(r.Facts);
    EXPECT_FALSE(Has(notice, "service de temps")) << notice;
    const std::string said =
        notice + (r.Facts.Keeper ? "\n\n" + TimeKeeperNotice(*r.Facts.Keeper) : std::string());
    EXPECT_EQ(said.empty(), r.Says.empty()) << said;
    for (const std::string& part : r.Says) EXPECT_TRUE(Has(said, part)) << part << "\n" << said;
    for (const std::string& part : r.Never) EXPECT_FALSE(Has(said, part)) << part << "\n" << said;
    for (const char* word : unaccented) EXPECT_FALSE(Has(said, word)) << word << "\n" << said;
  }
  // The paragraphs in the order they matter: who runs it, what fails.
  const std::string all = StartupNotice(rows[std::size(rows) - 1].Facts);
  EXPECT_LT(all.find("ni nécessaire"), all.find("adduser"));
}

// --- The facts, as each user sees them ---

constexpr uid_t kNobody = 65534;

std::string NobodysName() {
  const passwd* entry = ::getpwuid(kNobody);
  return entry != nullptr ? entry->pw_name : std::to_string(kNobody);
}

// Real files and real users: root, and nobody outside the group, who may
// run one helper (0755, no capability) and not the other (0750).
TEST(StartupNoticeTest, TheFactsAsEachUserSeesThem) {
  if (geteuid() != 0) {
    TALVIK_PREREQUISITE_MISSING() << "runs as root: the cases take another user's identity";
  }
  const ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  ::chmod(scratch.Path().c_str(), 0755);
  const std::string closed = scratch.Path() + "/closed";  // 0750 root:root
  const std::string open = scratch.Path() + "/open";      // 0755, no capability
  for (const auto& [path, mode] : {std::pair{closed, 0750}, std::pair{open, 0755}}) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
  }
  const std::string missing = scratch.Path() + "/missing";

  const TStartupFacts root = MachineStartupFacts(closed, true, std::nullopt);
  EXPECT_EQ(root.Login, "root");
  EXPECT_TRUE(root.Root);
  EXPECT_EQ(root.Access, TClockAccess::Granted);
  EXPECT_EQ(MachineStartupFacts(missing, true, std::nullopt).Access, TClockAccess::HelperMissing);
  EXPECT_TRUE(TrueInChild([&] {
    return cap_drop_bound(CAP_SYS_TIME) == 0 &&
           MachineStartupFacts(closed, true, std::nullopt).Access == TClockAccess::NoRightHere;
  }));

  const std::string name = NobodysName();
  EXPECT_TRUE(TrueInChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      return false;
    const TStartupFacts outside = MachineStartupFacts(closed, true, std::nullopt);
    const TStartupFacts anyone = MachineStartupFacts(open, true, std::nullopt);
    return outside.Login == name && !outside.Root && outside.Access == TClockAccess::NotAllowed &&
           Has(StartupNotice(outside), "sudo adduser " + name + " talvik-time") &&
           anyone.Access == TClockAccess::OpenToEveryone && !Has(StartupNotice(anyone), "setcap");
  }));
}

// --- The system's time service ---

std::string FakeTimedated() {
  return (fs::path(SelfExePath()).parent_path() / "talvik_fake_timedated").string();
}

// A socket that takes connections and never says a word: a bus that hangs.
class MuteSocket {
 public:
  explicit MuteSocket(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0) {
      Close();
    }
  }
  ~MuteSocket() { Close(); }
  bool Listening() const { return fd_ >= 0; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// A bus daemon that hangs after its first words: it answers AUTH with OK
// and a guid, as a daemon does, then reads and says nothing more, holding
// each connection open until the test ends.
class StallingBus {
 public:
  explicit StallingBus(const std::string& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
      return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~StallingBus() {
    if (thread_.joinable()) {
      ::close(stop_[1]);
      thread_.join();
    } else if (stop_[1] >= 0) {
      ::close(stop_[1]);
    }
    if (stop_[0] >= 0) ::close(stop_[0]);
    for (const int fd : held_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  bool Listening() const { return thread_.joinable(); }
  // How many connections heard the OK.
  int Answered() const { return answered_; }

 private:
  void Serve() {
    for (;;) {
      pollfd wait[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      if (::poll(wait, 2, -1) < 0 || wait[0].revents != 0) return;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      held_.push_back(fd);
      // The NUL byte and the AUTH line, however the client cuts them.
      std::string heard;
      char part[256];
      while (heard.find("\r\n") == std::string::npos) {
        pollfd in[2] = {{stop_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(in, 2, -1) < 0 || in[0].revents != 0) return;
        const ssize_t got = ::recv(fd, part, sizeof part, 0);
        if (got <= 0) break;
        heard.append(part, static_cast<std::size_t>(got));
      }
      const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
      if (heard.find("AUTH") != std::string::npos &&
          ::send(fd, ok, sizeof ok - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof ok - 1))
        ++answered_;
    }
  }

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::vector<int> held_;
  std::atomic<int> answered_{0};
  std::thread thread_;
};

// The system bus of the test's own, with systemd's time service played by
// the fake with `service` for arguments (nullptr: no such service). The bus
// starts the service on the first question, as on a desktop.
::testing::AssertionResult StartSystemBus(PrivateBus& bus, const char* service) {
  if (service != nullptr)
    bus.AddService("org.freedesktop.timedate1", FakeTimedated() + " " + service);
  if (!bus.Start()) return ::testing::AssertionFailure() << bus.Error();
  return ::testing::AssertionSuccess();
}

// How long a test waits for an answer that must come: the fake service is
// started on the question, which a loaded machine and a sanitizer slow far
// beyond the program's own bound.
constexpr std::chrono::seconds kPatience{60};

// Every way the system's bus answers, or does not: what the question gives,
// and that a service that never answers holds the start no longer than the
// program's bound.
TEST(TimedateQueryTest, WhatSystemdsTimeServiceSaysOrNothing) {
  if (::access(PrivateBus::kDaemon, X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << PrivateBus::kDaemon << " is missing (package dbus-daemon)";
  }
  struct Row {
    const char* Name;
    const char* Service;  // the fake's arguments; nullptr: no such service on the bus
    std::optional<TSystemdTimeState> Expected;
  };
  const Row rows[] = {
      {"timesyncd on and synchronised", "yes yes", TSystemdTimeState{true, true}},
      {"on, not yet synchronised", "yes no", TSystemdTimeState{true, false}},
      {"off", "no no", TSystemdTimeState{false, false}},
      {"a bus without the service", nullptr, std::nullopt},
      {"a service that never answers", "yes yes silent", std::nullopt},
      // A value of another type is no answer: the text "yes" is no true.
      {"NTP sent as the text \"yes\"", "text yes", std::nullopt},
      {"NTPSynchronized sent as a number", "yes number", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    PrivateBus bus;
    ASSERT_TRUE(StartSystemBus(bus, r.Service));
    const ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());

    const auto start = std::chrono::steady_clock::now();
    TTimedateQuery query(r.Expected ? kPatience : kTimedateAnswerBound);
    const std::optional<TSystemdTimeState> state = query.State();
    const auto took = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(state.has_value(), r.Expected.has_value());
    if (state) {
      EXPECT_EQ(state->Ntp, r.Expected->Ntp);
      EXPECT_EQ(state->NtpSynchronized, r.Expected->NtpSynchronized);
    }
    // The question is bounded: without an answer, well before the D-Bus
    // library's own 25 s.
    if (!r.Expected) {
      EXPECT_LT(took, std::chrono::seconds(15));
    }
    // Asked once.
    EXPECT_EQ(query.State().has_value(), state.has_value());
  }
}

// No bus, or one that hangs: nothing said, and the start not held.
TEST(TimedateQueryTest, NoBusOrAHungOneSaysNothingAndHoldsNothing) {
  const ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const MuteSocket mute(scratch.Path() + "/mute");
  ASSERT_TRUE(mute.Listening());
  const StallingBus stalling(scratch.Path() + "/stalling");
  ASSERT_TRUE(stalling.Listening());
  struct Row {
    const char* Name;
    std::string Address;
  };
  const Row rows[] = {
      {"no socket", "unix:path=" + scratch.Path() + "/no-bus"},
      {"an address that is none", "nonsense"},
      {"a bus that never answers", "unix:path=" + scratch.Path() + "/mute"},
      {"the same, with the daemon's guid", "unix:path=" + scratch.Path() + "/mute,guid=0123"},
      {"a bus that says OK, then stalls", "unix:path=" + scratch.Path() + "/stalling"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", r.Address);
    const auto start = std::chrono::steady_clock::now();
    TTimedateQuery query;
    EXPECT_FALSE(query.State().has_value());
    // The D-Bus library alone would wait for ever on the hung bus.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
  // The stalling bus was heard: the question went past its first line.
  EXPECT_GT(stalling.Answered(), 0);
}

// The question never holds the thread that asks it: made against a bus that
// stalls after its first line, the object is there at once, the event loop
// turns meanwhile, and the answer (none) comes through it once the bound
// has passed; an answer that comes is handed over the same way, and never
// to an object that is gone.
TEST(TimedateQueryTest, TheAnswerComesThroughTheEventLoopWhichTurnsMeanwhile) {
  const ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const StallingBus stalling(scratch.Path() + "/stalling");
  ASSERT_TRUE(stalling.Listening());
  const ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + scratch.Path() + "/stalling");

  TTimedateQuery query;
  // The bound is a second: the question cannot be over yet.
  EXPECT_FALSE(query.Finished());
  QObject context;
  auto gone = std::make_unique<QObject>();
  int turns = 0;
  int answers = 0;
  std::optional<TSystemdTimeState> answer = TSystemdTimeState{true, true};
  QEventLoop loop;
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
  turn.start(10);
  query.WhenFinished(&context, [&](const std::optional<TSystemdTimeState>& state) {
    ++answers;
    answer = state;
    loop.quit();
  });
  query.WhenFinished(gone.get(), [&](const std::optional<TSystemdTimeState>&) {
    ADD_FAILURE() << "an answer to an object that is gone";
  });
  gone.reset();
  QTimer::singleShot(std::chrono::seconds(15), &loop, &QEventLoop::quit);
  loop.exec();

  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(answer.has_value());
  EXPECT_TRUE(query.Finished());
  EXPECT_GT(turns, 0) << "the event loop was held while the question ran";
  EXPECT_GT(stalling.Answered(), 0);
  // Asked again once over: at the loop's next pass, not at once.
  query.WhenFinished(&context, [&](const std::optional<TSystemdTimeState>&) { ++answers; });
  EXPECT_EQ(answers, 1);
  QApplication::processEvents();
  EXPECT_EQ(answers, 2);
}

// The keeper the notice names: systemd's service over the bus, chronyd from
// its run-time files, or none.
TEST(TimedateQueryTest, TheNoticeNamesTheServiceThatKeepsTheClock) {
  if (::access(PrivateBus::kDaemon, X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << PrivateBus::kDaemon << " is missing (package dbus-daemon)";
  }
  struct Row {
    const char* Name;
    const char* Service;  // the fake's arguments; nullptr: none on the bus
    bool Chronyd;         // chronyd's pid file names a live chronyd
    const char* Named;    // nullptr: no time service in the notice
  };
  const Row rows[] = {
      {"timesyncd on and synchronised", "yes yes", false, "systemd-timesyncd"},
      {"chronyd running", nullptr, true, "chronyd"},
      {"chronyd, counted by systemd too", "yes yes", true, "chronyd"},
      {"nothing", "no no", false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    PrivateBus bus;
    ASSERT_TRUE(StartSystemBus(bus, r.Service));
    const ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    const ScratchDir tree;
    ASSERT_FALSE(tree.Path().empty());
    const TRunTimePaths runTime{fs::path(tree.Path()) / "run", fs::path(tree.Path()) / "proc"};
    fs::create_directories(runTime.Run / "chrony");
    fs::create_directories(runTime.Proc / "812");
    std::ofstream(runTime.Proc / "812" / "comm") << "chronyd\n";
    std::ofstream(runTime.Proc / "812" / "cmdline") << std::string("/usr/sbin/chronyd") + '\0';
    if (r.Chronyd) std::ofstream(runTime.Run / "chrony" / "chronyd.pid") << "812\n";

    TTimedateQuery query(kPatience);
    const TStartupFacts facts = MachineStartupFacts(kInstalledHelper, true, query.State(), runTime);
    if (r.Named == nullptr) {
      EXPECT_FALSE(facts.Keeper.has_value());
    } else {
      ASSERT_TRUE(facts.Keeper.has_value());
      EXPECT_EQ(facts.Keeper->Name, r.Named);
      const std::string notice = TimeKeeperNotice(*facts.Keeper);
      EXPECT_TRUE(Has(notice, std::string("tenue à l'heure par ") + r.Named)) << notice;
      EXPECT_TRUE(Has(notice, "corrigera ou annulera les mises à l'heure faites ici")) << notice;
    }
  }
}

// --- The box that shows it ---

// The program's message boxes let their text be selected and copied: the
// command a notice gives, above all. Return still answers the box, as the
// keyboard's user expects.
TEST(QtDialogsTest, TheTextOfABoxCanBeSelectedAndReturnStillAnswersIt) {
  const std::string text = "Pour l'avoir, tapez :\nsudo adduser marie talvik-time\n";
  QString selected;
  int seen = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (++seen > 1) {
      ADD_FAILURE() << "Return left the box open";
      box->accept();
      return;
    }
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      const int at = label->text().indexOf(QStringLiteral("sudo"));
      label->setSelection(at, 30);
      selected = label->selectedText();
    }
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(focus, &key);
    }
  });
  poll.start(10);
  QtDialogs dialogs;
  dialogs.Warning(text);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(selected, QStringLiteral("sudo adduser marie talvik-time"));
}

}  // namespace
}  // namespace talvik::test
