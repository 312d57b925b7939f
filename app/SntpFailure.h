#pragma once

#include <QString>
#include <chrono>

#include "clock/SystemClock.h"
#include "sntp/SntpReply.h"

namespace talvik {

class ESocketError;

// Why an Internet setting failed, in French, for the status labels' tool
// tips and accessible descriptions: the server named as the user gave it,
// with the address asked when that is another text.

// "ntp.univ-lyon1.fr (adresse 193.50.27.1)".
QString ServerText(const TSntpExchange& exchange);

// An exchange that gave no time: no answer within `timeout`, answers to
// another request only, a short one, or a reply refused and why. Empty for
// a usable reply.
QString SntpReplyCause(const TSntpExchange& exchange, std::chrono::milliseconds timeout);

// A socket or resolver error of the exchange: the name unknown, the network
// unreachable, or any other with the system's own words.
QString SntpSocketCause(const TSntpExchange& exchange, const ESocketError& error);

// Why the clock refused a setting: "ce compte n'a pas le droit de mettre
// l'horloge à l'heure".
QString ClockRefusalText(TClockRefusal refusal);

}  // namespace talvik
