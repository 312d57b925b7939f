#include "app/Capabilities.h"

namespace talvik {

std::string MissingClockRightText(const std::string& program) {
  return "Talvik Time n'a pas le droit de mettre l'horloge du PC a l'heure "
         "(capacite CAP_SYS_TIME) : les mises a l'heure echoueront.\n\n"
         "Pour donner ce droit au programme, tapez en administrateur :\n"
         "setcap cap_sys_time+p " +
         program + "\n\nou installez-le avec \"cmake --install\" et lancez le programme installe.";
}

}  // namespace talvik
