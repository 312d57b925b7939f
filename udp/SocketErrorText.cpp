#include "udp/SocketErrorText.h"

#include <netdb.h>

#include <cerrno>

#include "common/Errors.h"

namespace talvik {

std::string_view SocketErrnoText(int errnoValue) {
  switch (errnoValue) {
    case EMSGSIZE:
      return "Message trop long.";
    case EACCES:
      return "Autorisation refusée.";
    case EADDRINUSE:
      return "Adresse déjà utilisée.";
    case EADDRNOTAVAIL:
      return "Adresse demandée non disponible.";
    case EAFNOSUPPORT:
      return "Famille d'adresses non prise en charge.";
    case EAGAIN:
      return "Ressource temporairement indisponible.";
    case EBADF:
      return "Descripteur de socket non valide.";
    case ECANCELED:
      return "Opération annulée.";
    case ECONNREFUSED:
      return "Connexion refusée.";
    case EHOSTUNREACH:
      return "Hôte inaccessible.";
    case EINVAL:
      return "Argument non valide.";
    case EMFILE:
      return "Trop de sockets ouverts.";
    case ENFILE:
      return "Trop de fichiers ouverts dans le système.";
    case ENETDOWN:
      return "Le réseau est hors service.";
    case ENETUNREACH:
      return "Réseau inaccessible.";
    case ENOBUFS:
      return "Plus d'espace tampon disponible.";
    case ENOMEM:
      return "Mémoire insuffisante.";
    case EPERM:
      return "Opération non autorisée.";
    case EPROTONOSUPPORT:
      return "Protocole non pris en charge.";
    case ETIMEDOUT:
      return "Délai d'attente dépassé.";
    default:
      return "Erreur de socket inconnue.";
  }
}

std::string_view ResolverErrorText(int eaiCode) {
  switch (eaiCode) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return "Hôte non trouvé.";
    case EAI_AGAIN:
      return "Serveur de noms temporairement indisponible, réessayez.";
    case EAI_FAIL:
      return "Echec irrécupérable de la résolution de nom.";
    case EAI_MEMORY:
      return "Mémoire insuffisante.";
    case EAI_SERVICE:
      return "Port non valide.";
    default:
      return "Erreur de résolution de nom inconnue.";
  }
}

void RaiseSocketErrno(int errnoValue) {
  throw ESocketError(errnoValue, SocketErrnoText(errnoValue));
}

void RaiseLookupTimeout() { throw ESocketError(ETIMEDOUT, "Le serveur de noms ne répond pas."); }

}  // namespace talvik
