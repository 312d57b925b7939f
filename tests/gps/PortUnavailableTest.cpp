/*
 * Checks what the user is told when a GPS port cannot be opened, from the wording up to the whole
 * retry loop. UnavailableDetail turns a filled-in TPortUnavailability into French text;
 * ExplainUnavailable fills that structure from a failed opening and a device path; TGpsNmea::Open
 * shows the result in a dialog at each try. The helpers build on Why and add only the facts one
 * kind of failure uses, so a table row states just what differs. The last test changes the
 * device's surroundings while a dialog is up, which ties the pieces together.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gps/GpsNmea.h"
#include "gps/PortUnavailable.h"
#include "support/GpsFixtures.h"
#include "support/HeldDevice.h"

namespace talvik {
namespace {

// The expected texts below spell out the default path, so changing it here means changing them
// too. An empty path stands for a port the device table no longer lists.
TPortUnavailability Why(TSerialOpenFailure failure, int error, std::string path = "/dev/ttyUSB0") {
  TPortUnavailability why;
  why.Failure = failure;
  why.Errno = error;
  why.DevicePath = std::move(path);
  return why;
}

TPortUnavailability Refused(TDeviceAccess access) {
  TPortUnavailability why = Why(TSerialOpenFailure::NoPermission, EACCES);
  why.Access = std::move(access);
  return why;
}

// An empty list is a valid input: the device is in use, but its holder could not be seen.
TPortUnavailability HeldBy(std::vector<TDeviceHolder> holders) {
  TPortUnavailability why = Why(TSerialOpenFailure::InUse, EWOULDBLOCK);
  why.Holders = std::move(holders);
  return why;
}

// The account as most users are: outside the device's group.
TDeviceAccess Outside(std::string group) {
  // GroupIsRoot and the two membership flags keep their defaults, so a row sets only the fact that
  // leads away from the advice to join the group.
  TDeviceAccess access;
  access.Login = "jeanne";
  access.Group = std::move(group);
  access.GroupMayReadWrite = true;
  return access;
}

// The remedy for an account outside the device's group, in full.
std::string JoinGroup(const std::string& login, const std::string& group) {
  // adduser takes the account first and the group second. Both names are compared as part of the
  // full text, so this must match the product's wording to the letter, line breaks included.
  return "Acces refuse a /dev/ttyUSB0 : il est reserve au groupe " + group +
         ".\nPour y avoir droit, tapez (ou faites taper par l'administrateur) :\n"
         "sudo adduser " +
         login + " " + group + ", puis reconnectez-vous";
}

TEST(UnavailableDetail, SaysWhyAndWhatToDo) {
  // The account database has the group, this session does not. adduser would change nothing here,
  // so the expected text asks for a new login instead.
  TDeviceAccess rejoined = Outside("dialout");
  rejoined.AccountInGroup = true;
  // The session already has the group and is refused all the same, so the expected text states the
  // fact and offers no remedy.
  TDeviceAccess inSession = Outside("dialout");
  inSession.SessionInGroup = true;
  // With no login to print, the command is expected to carry $USER, which the user's shell
  // replaces when it is typed.
  TDeviceAccess unknownAccount = Outside("dialout");
  unknownAccount.Login.clear();
  // GroupMayReadWrite stays true, so GroupIsRoot alone has to suppress the advice to join a group.
  TDeviceAccess rootOnly = Outside("root");
  rootOnly.GroupIsRoot = true;
  // The reverse of the case above: an ordinary group, but joining it would not give the right to
  // read.
  TDeviceAccess groupMayOnlyWrite = Outside("tty");
  groupMayOnlyWrite.GroupMayReadWrite = false;
  // Group stays empty, as when the node could not be examined; the text then falls back on
  // dialout.
  TDeviceAccess unreadable;
  unreadable.Login = "jeanne";

  struct Row {
    const char* name;
    TPortUnavailability why;
    std::string detail;
  };
  // The holder rows cover the grammar as well. One holder gives "ce programme", several give "ces
  // programmes", the last joined by "et". A holder with an empty name is told by its number alone,
  // so {901, ""} becomes "le processus 901".
  const Row rows[] = {
      {"no permission, the device of dialout", Refused(Outside("dialout")),
       JoinGroup("jeanne", "dialout")},
      {"no permission, a device of another group", Refused(Outside("uucp")),
       JoinGroup("jeanne", "uucp")},
      {"no permission, the node unreadable: the usual group", Refused(unreadable),
       JoinGroup("jeanne", "dialout")},
      {"no permission, an account without a name", Refused(unknownAccount),
       JoinGroup("$USER", "dialout")},
      {"no permission, added to the group since the login", Refused(rejoined),
       "Acces refuse a /dev/ttyUSB0 : il est reserve au groupe dialout.\n"
       "Le compte jeanne en est membre, mais cette session a ete ouverte avant : fermez-la, "
       "puis reconnectez-vous."},
      {"no permission although the session has the group", Refused(inSession),
       "Acces refuse a /dev/ttyUSB0, bien que cette session soit du groupe dialout."},
      {"no permission, root's device: no group to join", Refused(rootOnly),
       "Acces refuse a /dev/ttyUSB0 : seul l'administrateur (root) peut l'ouvrir."},
      {"no permission, a group that may not read", Refused(groupMayOnlyWrite),
       "Acces refuse a /dev/ttyUSB0 : seul l'administrateur (root) peut l'ouvrir."},
      {"in use by one program", HeldBy({{812, "gpsd"}}),
       "/dev/ttyUSB0 est deja utilise par gpsd (processus 812).\n"
       "Fermez ce programme, puis reessayez."},
      {"in use by three", HeldBy({{812, "gpsd"}, {900, "minicom"}, {901, ""}}),
       "/dev/ttyUSB0 est deja utilise par gpsd (processus 812), minicom (processus 900) et "
       "le processus 901.\nFermez ces programmes, puis reessayez."},
      {"in use, the holder not visible", HeldBy({}),
       "/dev/ttyUSB0 est deja utilise par un autre programme.\nFermez-le, puis reessayez."},
      {"node gone", Why(TSerialOpenFailure::Gone, ENOENT),
       "Le recepteur de /dev/ttyUSB0 a ete debranche.\nRebranchez-le, puis reessayez."},
      {"port gone from the device table", Why(TSerialOpenFailure::Gone, 0, ""),
       "Le recepteur de ce port a ete debranche : le port n'existe plus.\n"
       "Rebranchez-le, puis reessayez."},
      {"not a serial port", Why(TSerialOpenFailure::NotATerminal, ENOTTY),
       "/dev/ttyUSB0 n'est pas un port serie."},
      {"any other error", Why(TSerialOpenFailure::Other, EMFILE),
       "Le systeme refuse d'ouvrir /dev/ttyUSB0 : " + std::string(std::strerror(EMFILE)) +
           " (erreur " + std::to_string(EMFILE) + ")."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(UnavailableDetail(r.why), r.detail);
  }
}

// Without a device the table knows, the port is gone whatever the opening
// says; the system is asked only about what the failure needs.
TEST(ExplainUnavailable, GathersOnlyWhatTheFailureNeeds) {
  // The same opening goes in twice with a different path, so the change from Gone to InUse can
  // only come from the path.
  TSerialOpening inUse{nullptr, TSerialOpenFailure::InUse, EWOULDBLOCK};
  TPortUnavailability why = ExplainUnavailable(inUse, "");
  EXPECT_EQ(why.Failure, TSerialOpenFailure::Gone);
  EXPECT_TRUE(why.DevicePath.empty());

  // /dev/null exists on any Linux machine, so a lookup on it needs no serial hardware.
  why = ExplainUnavailable(inUse, "/dev/null");
  EXPECT_EQ(why.Failure, TSerialOpenFailure::InUse);
  EXPECT_EQ(why.Errno, EWOULDBLOCK);
  EXPECT_TRUE(why.Access.Login.empty()) << "no account looked up for a port in use";

  TSerialOpening refused{nullptr, TSerialOpenFailure::NoPermission, EACCES};
  why = ExplainUnavailable(refused, "/dev/null");
  EXPECT_FALSE(why.Access.Group.empty());
  EXPECT_TRUE(why.Holders.empty()) << "no process scan for a refusal";
}

// The link's warning keeps its text and carries the cause as it stands at
// each try: held by a program, then unplugged, then gone from the table.
TEST(GpsLinkWarning, EachTryTellsTheCauseAsItIsThen) {
  test::GpsReceiverFixture rx;
  TGpsNmea link;
  rx.Attach(link);
  // Optional, so that the callback below can end the holding in the middle of Open instead of at
  // the end of the test.
  std::optional<test::HeldDevice> gpsd;
  gpsd.emplace(rx.Pty.DevicePath(), "gpsd");
  ASSERT_GT(gpsd->Pid(), 0);
  // Copied now, because gpsd is already reset when the expected text is built.
  const int gpsdPid = gpsd->Pid();
  // The other process holds the pty by its own path, while the messages name this node, which
  // leads to the same device.
  const std::string node = rx.Sysfs.DeviceDir() + "/ttyUSB0";
  // Two Retry answers and a Cancel make three tries and so three dialogs; the Cancel ends the loop
  // and Open returns false.
  rx.Dialogs =
      test::ScriptedDialogs({TDialogAnswer::Retry, TDialogAnswer::Retry, TDialogAnswer::Cancel});
  // Set after the assignment above, which replaces the whole Dialogs object. What changes while
  // dialog n is up is what try n + 1 meets: the node vanishes during the first, so the second text
  // says unplugged.
  rx.Dialogs.OnShow = [&](int shown) {
    if (shown == 1) {
      gpsd.reset();
      std::filesystem::remove(node);
    }
    // With its class entry gone the port leaves the device table, so the third text has no node to
    // name.
    if (shown == 2) std::filesystem::remove(rx.Sysfs.SysfsRoot() + "/class/tty/ttyUSB0");
  };

  EXPECT_FALSE(link.Open());

  const std::string warning = " Le port COM33 pour le GPS est indisponible ";
  EXPECT_EQ(rx.Dialogs.Shown, (std::vector<std::string>{warning, warning, warning}));
  ASSERT_EQ(rx.Dialogs.Details.size(), 3u);
  EXPECT_EQ(rx.Dialogs.Details[0], node + " est deja utilise par gpsd (processus " +
                                       std::to_string(gpsdPid) +
                                       ").\nFermez ce programme, puis reessayez.");
  EXPECT_EQ(rx.Dialogs.Details[1],
            "Le recepteur de " + node + " a ete debranche.\nRebranchez-le, puis reessayez.");
  EXPECT_EQ(rx.Dialogs.Details[2],
            "Le recepteur de ce port a ete debranche : le port n'existe plus.\n"
            "Rebranchez-le, puis reessayez.");
}

}  // namespace
}  // namespace talvik
