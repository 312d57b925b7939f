#include "app/Capabilities.h"

#include "clock/HelperClock.h"

namespace talvik {

std::string ClockRightWarning(const std::string& helper) {
  const std::string failing =
      "Talvik Time ne pourra pas mettre l'horloge du PC a l'heure : "
      "les mises a l'heure echoueront.\n\n";
  switch (ClockHelperRight(helper)) {
    case TClockRight::Granted:
      return {};
    case TClockRight::NotAllowed:
      return failing +
             "Seuls l'administrateur et les membres du groupe talvik-time en ont le droit. "
             "Pour l'avoir, tapez (ou faites taper par l'administrateur) :\n"
             "sudo adduser $USER talvik-time\n\n"
             "puis fermez la session et reconnectez-vous.";
    case TClockRight::HelperMissing:
      return failing + "Le programme de mise a l'heure " + helper +
             " est introuvable : installez le paquet talvik-time.";
    case TClockRight::HelperWithoutRight:
      break;
  }
  return failing + "Le programme de mise a l'heure " + helper +
         " n'a pas le droit de changer l'heure (capacite CAP_SYS_TIME). "
         "Pour le lui donner, tapez en administrateur :\n"
         "setcap cap_sys_time+ep " +
         helper;
}

}  // namespace talvik
