#pragma once

#include <string_view>

namespace talvik {

// French description of a socket call's errno value.
std::string_view SocketErrnoText(int errnoValue);

// French description of a getaddrinfo result code (EAI_*).
std::string_view ResolverErrorText(int eaiCode);

// Raise ESocketError for errno `errnoValue`.
[[noreturn]] void RaiseSocketErrno(int errnoValue);

// Raise the error of a lookup that the name servers left unanswered within
// the time allowed (ETIMEDOUT, "Le serveur de noms ne répond pas.").
[[noreturn]] void RaiseLookupTimeout();

}  // namespace talvik
