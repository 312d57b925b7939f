#include "app/Capabilities.h"

#include <sys/capability.h>

#include "clock/HelperClock.h"

namespace talvik {

bool DropCapabilities() {
  // The bounding set limits what a later exec could gain. Dropping from it
  // needs CAP_SETPCAP, so it comes first, while we may still hold that;
  // without it the calls fail harmlessly.
  for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap) {
    if (cap != CAP_SYS_TIME && CAP_IS_SUPPORTED(cap)) cap_drop_bound(cap);
  }
  cap_reset_ambient();

  cap_t none = cap_init();
  if (none == nullptr) return false;
  const bool done = cap_set_proc(none) == 0;
  cap_free(none);
  return done;
}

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
