#pragma once

#include <cstdint>
#include <string>

namespace talvik {

// Why an NTS-protected exchange gave no time.
enum class TNtsFailure {
  None,
  CertificateUntrusted,  // no chain to a trusted authority (or a bad signature)
  CertificateName,       // a certificate trusted, but for another name
  CertificateDates,      // refused on its validity dates alone
  Refused,               // the key-establishment server refused, or answered wrongly
  NoAnswer,              // nobody answered on the key-establishment port in time
  NotAuthentic,          // the time reply did not authenticate
  OtherRequest,          // the time reply named another request's identifier
  CookieRefused,         // the server no longer knew the cookie, even after new keys
  NoTimeReply,           // no time reply in time after the keys were agreed
};

// The cause, in French, for the status's tool tip; `kePort` is the
// key-establishment port asked. Empty for None.
std::string NtsFailureText(TNtsFailure failure, std::uint16_t kePort);

}  // namespace talvik
