#include "app/SntpServers.h"

namespace talvik {

const QStringList& SntpServers() {
  static const QStringList servers = {
      // Switzerland
      QStringLiteral("ntp.metas.ch"),
      QStringLiteral("ch.pool.ntp.org"),
      // Germany
      QStringLiteral("ptbtime1.ptb.de"),
      QStringLiteral("ptbtime2.ptb.de"),
      QStringLiteral("ptbtime3.ptb.de"),
      QStringLiteral("ntp1.t-online.de"),
      QStringLiteral("time.fu-berlin.de"),
      QStringLiteral(" ntp0.fau.de"),
      QStringLiteral("rustime01.rus.uni-stuttgart.de"),
      QStringLiteral("ntps1-0.cs.tu-berlin.de"),
      QStringLiteral("de.pool.ntp.org   "),
      // Denmark
      QStringLiteral("dk.pool.ntp.org"),
      QStringLiteral("0.dk.pool.ntp.org"),
      // Spain
      QStringLiteral("hora.roa.es"),
      // France
      QStringLiteral("ntp-p1.obspm.fr"),
      QStringLiteral("ntp.univ-lyon1.fr"),
      QStringLiteral("fr.pool.ntp.org"),
      // Italy
      QStringLiteral("ntp1.inrim.it"),
      QStringLiteral("ntp2.inrim.it"),
      // Norway
      QStringLiteral("no.pool.ntp.org"),
      // Poland
      QStringLiteral("tempus1.gum.gov.pl"),
      QStringLiteral("tempus2.gum.gov.pl"),
      // Slovenia
      QStringLiteral("ntp1.arnes.si"),
      QStringLiteral("ntp2.arnes.si"),
      QStringLiteral("si.pool.ntp.org"),
      QStringLiteral("0.si.pool.ntp.org"),
      QStringLiteral("1.si.pool.ntp.org"),
  };
  return servers;
}

}  // namespace talvik
