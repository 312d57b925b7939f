#include "nts/NtsFailure.h"

namespace talvik {

// A no-break space (\u00a0) before a colon, as French puts it.
std::string NtsFailureText(TNtsFailure failure, std::uint16_t kePort) {
  switch (failure) {
    case TNtsFailure::None:
      return {};
    case TNtsFailure::CertificateUntrusted:
      return "certificat du serveur refusé\u00a0: il n'est signé par aucune autorité de confiance";
    case TNtsFailure::CertificateName:
      return "certificat du serveur refusé\u00a0: il est établi pour un autre nom";
    case TNtsFailure::CertificateDates:
      return "certificat du serveur refusé\u00a0: hors de ses dates de validité";
    case TNtsFailure::Refused:
      return "établissement des clés NTS refusé par le serveur";
    case TNtsFailure::NoAnswer:
      return "pas de réponse sur le port NTS " + std::to_string(kePort);
    case TNtsFailure::NotAuthentic:
      return "réponse horaire non authentifiée (NTS)";
    case TNtsFailure::OtherRequest:
      return "réponse horaire pour une autre requête (NTS)";
    case TNtsFailure::CookieRefused:
      return "cookie NTS refusé par le serveur";
    case TNtsFailure::NoTimeReply:
      return "pas de réponse horaire après l'établissement des clés NTS";
  }
  return {};
}

}  // namespace talvik
