#pragma once

#include <gnutls/gnutls.h>

#include <string>

namespace talvik {

// Where the certificates a key-establishment server must chain to come from:
// the system's trust store (Debian's ca-certificates), or one file of PEM
// certificates in its place.
class TNtsTrust {
 public:
  static TNtsTrust System() { return TNtsTrust(std::string()); }
  static TNtsTrust File(std::string path) { return TNtsTrust(std::move(path)); }

  // Loads the store into `credentials`. Raises EPlatformError when it holds
  // no certificate or cannot be read.
  void LoadInto(gnutls_certificate_credentials_t credentials) const;

 private:
  explicit TNtsTrust(std::string file) : file_(std::move(file)) {}
  std::string file_;  // empty: the system's store
};

}  // namespace talvik
