#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "gps/GpsNmea.h"

namespace talvik {

std::string TGpsNmea::Qualite(double Dilution) const {
  if (Dilution <= 1) return "Ideale";
  if (Dilution <= 2) return "Optimale";
  if (Dilution <= 3) return "Excellente";
  if (Dilution <= 5) return "Bonne";
  if (Dilution <= 6) return "Acceptable";
  if (Dilution <= 8) return "Faible";
  // Above 8, and a value that is no number at all.
  return "Inutilisable";
}

std::string TGpsNmea::Precision(double HorizontalDilutionOfPrecision) const {
  // A rough horizontal error in metres: about 7 m per unit of dilution.
  const double metres = HorizontalDilutionOfPrecision * 7;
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

std::uint32_t TGpsNmea::SnrColor(std::uint8_t Snr) const {
  // 0x00BBGGRR.
  if (Snr <= 10) return 0x3333FF;  // red
  if (Snr <= 20) return 0x4080FF;  // orange
  if (Snr <= 30) return 0x05D5DA;  // yellow
  if (Snr <= 50) return 0x00BF00;  // green
  if (Snr <= 99) return 0x00F900;  // bright green
  return 0x000000;                 // black
}

}  // namespace talvik
