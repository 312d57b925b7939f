#pragma once

#include <cstdint>
#include <string>

namespace talvik {

// The display values of the GPS page, from the decoded numbers.

// A rating of a dilution of precision, from "Ideale" (at most 1) through
// "Optimale", "Excellente", "Bonne", "Acceptable" and "Faible" to
// "Inutilisable" (above 8, or no number at all).
std::string Qualite(double dilution);

// "≈ ± " then the dilution × 7 (a rough horizontal error in metres) rounded
// to the nearest integer, ties to even, then " M".
std::string Precision(double horizontalDilutionOfPrecision);

// A colour 0x00BBGGRR for a signal-to-noise ratio in dB: red up to 10, then
// orange, yellow, green and bright green up to 99, black from 100.
std::uint32_t SnrColor(std::uint8_t snr);

}  // namespace talvik
