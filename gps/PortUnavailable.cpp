/*
 * Turns a failed opening of a serial port into a French message that gives the cause and often a
 * remedy. ExplainUnavailable first gathers the facts, and UnavailableDetail then chooses the
 * wording from those recorded facts alone, without querying the device again. The Failure field
 * links the two steps: it decides which of the other fields are filled in and which text reads
 * them.
 */
#include "gps/PortUnavailable.h"

#include <cstring>

namespace talvik {

namespace {

// What the users of serial devices are given on Debian, when the node does
// not tell.
constexpr char kUsualGroup[] = "dialout";
constexpr char kRetry[] = "Rebranchez-le, puis reessayez.";

std::string Quoted(const std::string& path) { return path.empty() ? "ce port" : path; }

std::string Gone(const TPortUnavailability& why) {
  if (why.DevicePath.empty()) {
    return "Le recepteur de ce port a ete debranche : le port n'existe plus.\n" +
           std::string(kRetry);
  }
  return "Le recepteur de " + why.DevicePath + " a ete debranche.\n" + kRetry;
}

std::string AddToGroup(const std::string& login, const std::string& group) {
  // Without a name for the account, the shell's own variable names it.
  return "sudo adduser " + (login.empty() ? std::string("$USER") : login) + " " + group +
         ", puis reconnectez-vous";
}

std::string NoPermission(const TPortUnavailability& why) {
  const TDeviceAccess& access = why.Access;
  const std::string refused = "Acces refuse a " + Quoted(why.DevicePath);
  // Root's group does not count even when its mode bits grant access, so the text never advises
  // joining it.
  const bool groupGrants = !access.Group.empty() && !access.GroupIsRoot && access.GroupMayReadWrite;
  if (!access.Group.empty() && !groupGrants) {
    return refused + " : seul l'administrateur (root) peut l'ouvrir.";
  }
  // An empty group means the node could not be read. DeviceAccessOf then leaves both membership
  // flags false, so the code below ends at the adduser advice with the usual group.
  const std::string group = access.Group.empty() ? std::string(kUsualGroup) : access.Group;
  if (access.SessionInGroup) {
    return refused + ", bien que cette session soit du groupe " + group + ".";
  }
  // The account is already a member, so adduser would change nothing: a process gets its groups
  // from the login it descends from.
  if (access.AccountInGroup) {
    return refused + " : il est reserve au groupe " + group + ".\nLe compte " + access.Login +
           " en est membre, mais cette session a ete ouverte avant : fermez-la, puis "
           "reconnectez-vous.";
  }
  return refused + " : il est reserve au groupe " + group +
         ".\nPour y avoir droit, tapez (ou faites taper par l'administrateur) :\n" +
         AddToGroup(access.Login, group);
}

std::string HolderText(const TDeviceHolder& holder) {
  const std::string number = "processus " + std::to_string(holder.Pid);
  return holder.Name.empty() ? "le " + number : holder.Name + " (" + number + ")";
}

std::string InUse(const TPortUnavailability& why) {
  const std::string path = Quoted(why.DevicePath);
  // A holder can be hidden from this process or have quit since the opening failed.
  if (why.Holders.empty()) {
    return path + " est deja utilise par un autre programme.\nFermez-le, puis reessayez.";
  }
  std::string holders;
  for (std::size_t i = 0; i < why.Holders.size(); ++i) {
    // With three holders, i = 1 adds ", " and i = 2, the last, adds " et ", giving "A, B et C".
    if (i > 0) holders += i + 1 == why.Holders.size() ? " et " : ", ";
    holders += HolderText(why.Holders[i]);
  }
  return path + " est deja utilise par " + holders + ".\n" +
         (why.Holders.size() == 1 ? "Fermez ce programme" : "Fermez ces programmes") +
         ", puis reessayez.";
}

}  // namespace

TPortUnavailability ExplainUnavailable(const TSerialOpening& opening,
                                       const std::string& devicePath) {
  TPortUnavailability why;
  why.DevicePath = devicePath;
  // Without a path there is nothing to look up, so the port counts as gone whatever the opening
  // reported.
  if (devicePath.empty()) {
    why.Failure = TSerialOpenFailure::Gone;
    return why;
  }
  why.Failure = opening.Failure;
  why.Errno = opening.Errno;
  if (why.Failure == TSerialOpenFailure::NoPermission) why.Access = DeviceAccessOf(devicePath);
  if (why.Failure == TSerialOpenFailure::InUse) why.Holders = DeviceHolders(devicePath);
  return why;
}

std::string UnavailableDetail(const TPortUnavailability& why) {
  switch (why.Failure) {
    case TSerialOpenFailure::Gone:
      return Gone(why);
    case TSerialOpenFailure::NoPermission:
      return NoPermission(why);
    case TSerialOpenFailure::InUse:
      return InUse(why);
    case TSerialOpenFailure::NotATerminal:
      return Quoted(why.DevicePath) + " n'est pas un port serie.";
    case TSerialOpenFailure::None:
    case TSerialOpenFailure::Other:
      break;
  }
  return "Le systeme refuse d'ouvrir " + Quoted(why.DevicePath) + " : " + std::strerror(why.Errno) +
         " (erreur " + std::to_string(why.Errno) + ").";
}

}  // namespace talvik
