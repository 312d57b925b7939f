#include "gps/NmeaRatings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace talvik {

std::string Qualite(double dilution) {
  if (dilution <= 1) return "Ideale";
  if (dilution <= 2) return "Optimale";
  if (dilution <= 3) return "Excellente";
  if (dilution <= 5) return "Bonne";
  if (dilution <= 6) return "Acceptable";
  if (dilution <= 8) return "Faible";
  // Above 8, and a value that is no number at all.
  return "Inutilisable";
}

std::string Precision(double horizontalDilutionOfPrecision) {
  // A rough horizontal error in metres: about 7 m per unit of dilution.
  const double metres = horizontalDilutionOfPrecision * 7;
  std::string digits;
  if (std::isnan(metres)) {
    digits = "?";
  } else if (std::isinf(metres)) {
    digits = metres < 0 ? "-∞" : "∞";
  } else {
    // The default rounding mode rounds ties to even; adding +0.0 turns -0
    // into 0. Every finite double fits the buffer in fixed notation.
    const double rounded = std::nearbyint(metres) + 0.0;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, 0);
    digits.assign(buf, r.ptr);
  }
  return "≈ ± " + digits + " M";
}

std::uint32_t SnrColor(std::uint8_t snr) {
  // 0x00BBGGRR.
  if (snr <= 10) return 0x3333FF;  // red
  if (snr <= 20) return 0x4080FF;  // orange
  if (snr <= 30) return 0x05D5DA;  // yellow
  if (snr <= 50) return 0x00BF00;  // green
  if (snr <= 99) return 0x00F900;  // bright green
  return 0x000000;                 // black
}

}  // namespace talvik
