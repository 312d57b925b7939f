#include "gps/NmeaChecksum.h"

#include <cstddef>
#include <optional>

namespace talvik {

namespace {

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

bool NmeaChecksumOk(std::string_view S) {
  const std::size_t L = S.size();
  if (L < 2) return false;
  // Indices from 0: the sum starts at the second character, and the "*" that
  // ends it is looked for right after each summed character.
  unsigned x = 0;
  std::size_t star = 0;
  for (std::size_t i = 1; i < L; ++i) {
    x ^= static_cast<unsigned char>(S[i]);
    if (i + 1 < L && S[i + 1] == '*') {
      star = i + 1;
      break;
    }
  }
  if (star == 0) return false;
  if (star + 2 >= L) return false;
  std::optional<unsigned> high = HexDigit(S[star + 1]);
  std::optional<unsigned> low = HexDigit(S[star + 2]);
  if (!high || !low) return false;
  return (*high << 4 | *low) == x;
}

}  // namespace talvik
