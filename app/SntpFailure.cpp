#include "app/SntpFailure.h"

#include <netdb.h>

#include <cerrno>

#include "app/NtsReport.h"
#include "common/Errors.h"

namespace talvik {
namespace {

// A duration in seconds, French style: "3 s", "0,2 s".
QString SecondsText(std::chrono::milliseconds duration) {
  return QString::number(duration.count() / 1000.0, 'g', 6)
             .replace(QLatin1Char('.'), QLatin1Char(',')) +
         QStringLiteral(" s");
}

// What a refused reply is refused for.
QString RefusalText(const TSntpExchange& exchange) {
  switch (exchange.Reply) {
    case TSntpReply::NotSynchronised:
      return QStringLiteral("son horloge n'est pas synchronisée (indicateur de saut 3)");
    case TSntpReply::NoTransmitTime:
      return QStringLiteral("elle ne porte pas d'heure d'émission");
    case TSntpReply::StratumOutOfRange:
      return exchange.Stratum == 0
                 ? QStringLiteral("strate 0 (serveur sans source, ou qui refuse de répondre)")
                 : QStringLiteral("strate %1, au-delà de 15 (serveur sans source valable)")
                       .arg(exchange.Stratum);
    case TSntpReply::NotServerMode:
      return QStringLiteral("ce n'est pas la réponse d'un serveur (mode %1 au lieu de 4)")
          .arg(exchange.Mode);
    case TSntpReply::NoReceiveTime:
      return QStringLiteral("elle ne porte pas d'heure de réception");
    case TSntpReply::TransmitBeforeReceive:
      return QStringLiteral("son heure d'émission précède son heure de réception");
    case TSntpReply::NegativeDelay:
      return QStringLiteral(
          "le serveur dit avoir gardé la demande plus longtemps que n'a duré tout l'échange");
    default:
      return {};
  }
}

// The system's own words for a socket error: its message less the number.
QString Description(const ESocketError& error) {
  const QString message = QString::fromUtf8(error.what());
  const qsizetype line = message.indexOf(QLatin1Char('\n'));
  return line < 0 ? message : message.mid(line + 1);
}

bool NameUnknown(int code) {
  return code == EAI_NONAME || code == EAI_NODATA || code == EAI_ADDRFAMILY;
}

}  // namespace

// A no-break space (\u00a0) before a colon, as French puts it.

QString ServerText(const TSntpExchange& exchange) {
  const QString host = QString::fromStdString(exchange.Host);
  const QString address = QString::fromStdString(AddressText(exchange.Server));
  if (address.isEmpty() || address == host) return host;
  return QStringLiteral("%1 (adresse %2)").arg(host, address);
}

QString SntpReplyCause(const TSntpExchange& exchange, std::chrono::milliseconds timeout) {
  const QString server = ServerText(exchange);
  switch (exchange.Reply) {
    case TSntpReply::Usable:
      return {};
    case TSntpReply::NoAnswer:
      return QStringLiteral("Le serveur %1 n'a pas répondu en %2")
          .arg(server, SecondsText(timeout));
    case TSntpReply::OtherRequest:
      return QStringLiteral(
                 "Le serveur %1 n'a pas répondu à cette demande en %2\u00a0: il n'est venu que "
                 "des réponses à une autre demande")
          .arg(server, SecondsText(timeout));
    case TSntpReply::NtsRefused:
      return NtsRefusalCause(server, exchange.NtsFailure);
    case TSntpReply::TooShort:
      return QStringLiteral("La réponse du serveur %1 est trop courte (moins de 48 octets)")
          .arg(server);
    default:
      return QStringLiteral("Réponse du serveur %1 refusée\u00a0: %2")
          .arg(server, RefusalText(exchange));
  }
}

QString SntpSocketCause(const TSntpExchange& exchange, const ESocketError& error) {
  const QString server = ServerText(exchange);
  if (NameUnknown(error.Code()))
    return QStringLiteral("Nom de serveur inconnu\u00a0: %1 (%2)").arg(server, Description(error));
  if (exchange.Server.Address == 0)
    return QStringLiteral("Le nom du serveur %1 n'a pas pu être résolu\u00a0: %2")
        .arg(server, Description(error));
  if (error.Code() == ENETUNREACH)
    return QStringLiteral("Réseau inaccessible\u00a0: aucune route vers le serveur %1").arg(server);
  if (error.Code() == EHOSTUNREACH)
    return QStringLiteral("Le serveur %1 est injoignable\u00a0: %2")
        .arg(server, Description(error));
  return QStringLiteral("Échange impossible avec le serveur %1\u00a0: %2")
      .arg(server, Description(error));
}

QString ClockRefusalText(TClockRefusal refusal) {
  switch (refusal) {
    case TClockRefusal::NoRight:
      return QStringLiteral("ce compte n'a pas le droit de mettre l'horloge à l'heure");
    case TClockRefusal::NoSetter:
      return QStringLiteral(
          "le programme de mise à l'heure est introuvable (installez le paquet talvik-time)");
    case TClockRefusal::Other:
      break;
  }
  return QStringLiteral("le système a refusé l'heure demandée");
}

}  // namespace talvik
