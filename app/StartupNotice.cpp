#include "app/StartupNotice.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "clock/HelperClock.h"
#include "privilege/ClockRight.h"

namespace talvik {

namespace {

// French puts a no-break space (\u00a0) before a colon, so that no line of
// the box starts with one.
constexpr char kFailing[] =
    "Talvik Time ne pourra pas mettre l'horloge du PC à l'heure\u00a0: les mises à l'heure "
    "échoueront.\n\n";

std::string RootParagraph() {
  return "Talvik Time a été lancé en tant que root (l'administrateur)\u00a0: ce n'est ni "
         "nécessaire "
         "ni prudent. La fenêtre n'a besoin d'aucun droit et abandonne ses capacités au "
         "démarrage, mais lancée par root, elle peut encore écrire dans tous les fichiers de "
         "root. Lancez plutôt Talvik Time depuis votre compte habituel\u00a0: membre du groupe "
         "talvik-time, il peut mettre l'horloge à l'heure.";
}

std::string AccessParagraph(const TStartupFacts& f) {
  const std::string helper = "Le programme de mise à l'heure " + f.Helper;
  const std::string openToEveryone =
      " peut être lancé par tous les comptes de ce PC et n'a pas le droit de changer l'heure. "
      "Il ne faut pas le lui donner ainsi\u00a0: chacun pourrait alors changer l'heure. ";
  switch (f.Access) {
    case TClockAccess::Granted:
      return {};
    case TClockAccess::HelperMissing:
      return kFailing + helper + " est introuvable\u00a0: installez le paquet talvik-time.";
    case TClockAccess::NotAllowed:
      return kFailing +
             std::string(
                 "Seuls l'administrateur et les membres du groupe talvik-time en ont le "
                 "droit. Pour l'avoir, tapez (ou faites taper par l'administrateur)\u00a0:\n\n"
                 "sudo adduser ") +
             f.Login + " talvik-time\n\npuis fermez la session et reconnectez-vous.";
    case TClockAccess::OpenToEveryone:
      if (!f.HelperInstalled) {
        return kFailing + helper + ", construit ici," + openToEveryone +
               "Installez plutôt Talvik Time (le paquet talvik-time, ou «\u00a0cmake "
               "--install\u00a0» en "
               "administrateur)\u00a0: l'installation réserve ce droit à root et au groupe "
               "talvik-time.";
      }
      return kFailing + helper + openToEveryone +
             "Le paquet talvik-time le réserve à root et au groupe talvik-time quand sa "
             "configuration se termine\u00a0: demandez à l'administrateur de la terminer\u00a0:\n\n"
             "sudo dpkg --configure -a\n\n"
             "ou, si le paquet est déjà configuré, de la refaire\u00a0:\n\n"
             "sudo dpkg-reconfigure talvik-time\n\n"
             "Si ces droits sont ceux que l'administrateur a choisis (dpkg-statoverride), le "
             "paquet les respecte\u00a0: seul root peut alors mettre l'horloge à l'heure.";
    case TClockAccess::WithoutCapability:
      return kFailing + helper +
             " n'a pas le droit de changer l'heure (capacité CAP_SYS_TIME). Pour le lui donner, "
             "tapez en administrateur\u00a0:\n\nsudo setcap cap_sys_time+ep " +
             f.Helper;
    case TClockAccess::NoRightHere:
      break;
  }
  return kFailing +
         std::string(
             "Le droit de changer l'heure (capacité CAP_SYS_TIME) est retiré à tout "
             "programme lancé d'ici, comme dans un conteneur ou un bac à sable\u00a0: aucune "
             "mise à l'heure ne peut réussir ici, quel que soit le compte. L'horloge se "
             "règle depuis le système qui accueille celui-ci.");
}

}  // namespace

std::string TimeKeeperNotice(const TTimeKeeper& keeper) {
  std::string text = "L'horloge de ce PC est tenue à l'heure par " + keeper.Name +
                     ", un service de temps du système";
  if (!keeper.Synchronised) {
    text += "\u00a0: il corrigera ou annulera les mises à l'heure faites ici.";
  } else if (*keeper.Synchronised) {
    text += ", qui est synchronisé\u00a0: il corrigera ou annulera les mises à l'heure faites ici.";
  } else {
    text +=
        ", qui n'est pas encore synchronisé\u00a0: dès qu'il le sera, il corrigera ou annulera "
        "les mises à l'heure faites ici.";
  }
  text += " Elles restent possibles\u00a0: à vous de choisir.";
  if (keeper.Name == "systemd-timesyncd")
    text +=
        " Pour arrêter ce service, tapez en administrateur\u00a0:\n\nsudo timedatectl set-ntp "
        "false";
  return text;
}

std::string StartupNotice(const TStartupFacts& facts) {
  std::vector<std::string> paragraphs;
  if (facts.Root) paragraphs.push_back(RootParagraph());
  if (std::string access = AccessParagraph(facts); !access.empty())
    paragraphs.push_back(std::move(access));
  std::string notice;
  for (const std::string& p : paragraphs) notice += (notice.empty() ? "" : "\n\n") + p;
  return notice;
}

TStartupFacts MachineStartupFacts(const std::string& helper, bool installed,
                                  const std::optional<TSystemdTimeState>& systemd,
                                  const TRunTimePaths& runTime) {
  TStartupFacts facts;
  facts.Login = LoginName();
  facts.Root = RunsAsRoot();
  facts.Helper = helper;
  facts.HelperInstalled = installed;
  facts.Access = ClockAccessOf(helper);
  facts.Keeper = TimeKeeperOf(RunningTimeDaemon(runTime), systemd);
  return facts;
}

TClockAccess ClockAccessOf(const std::string& helper) {
  // Where the right cannot be gained at all, no advice about the helper or
  // the group helps.
  if (!ClockRightInBoundingSet()) return TClockAccess::NoRightHere;
  switch (ClockHelperRight(helper)) {
    case TClockRight::Granted:
      return TClockAccess::Granted;
    case TClockRight::HelperMissing:
      return TClockAccess::HelperMissing;
    case TClockRight::NotAllowed:
      return TClockAccess::NotAllowed;
    case TClockRight::HelperWithoutRight:
      break;
  }
  // A helper every account may run must never be given the right as it
  // stands: everyone could then set the clock.
  struct stat info {};
  if (stat(helper.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) != 0)
    return TClockAccess::OpenToEveryone;
  return TClockAccess::WithoutCapability;
}

std::string LoginName() {
  const uid_t uid = getuid();
  std::vector<char> buffer(16'384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return std::to_string(uid);
}

bool RunsAsRoot() { return getuid() == 0 || geteuid() == 0; }

}  // namespace talvik
