/*
 * Builds error texts: a socket error's number goes on the first line, its description below.
 */
#include "common/Errors.h"

namespace talvik {

namespace {
std::string SocketMessage(int code, std::string_view description) {
  std::string m = "Erreur de socket n° ";
  m += std::to_string(code);
  m += '\n';
  m += description;
  return m;
}
}  // namespace

ESocketError::ESocketError(int code, std::string_view description)
    : Exception(SocketMessage(code, description)), code_(code) {}

std::string FormatText(std::string_view pattern, std::string_view arg) {
  std::string out(pattern);
  // Without a "%s" the pattern comes back unchanged and `arg` is dropped.
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

}  // namespace talvik
