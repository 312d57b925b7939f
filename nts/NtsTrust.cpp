#include "nts/NtsTrust.h"

#include "common/Errors.h"

namespace talvik {

void TNtsTrust::LoadInto(gnutls_certificate_credentials_t credentials) const {
  const int loaded = file_.empty() ? gnutls_certificate_set_x509_system_trust(credentials)
                                   : gnutls_certificate_set_x509_trust_file(
                                         credentials, file_.c_str(), GNUTLS_X509_FMT_PEM);
  // No certificate to trust: every server would be refused, for a reason
  // that is no server's.
  if (loaded <= 0)
    throw EPlatformError("Impossible de lire les certificats de confiance du système.");
}

}  // namespace talvik
