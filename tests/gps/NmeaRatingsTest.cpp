/*
 * Pins how dilution and signal figures become what a user sees: a quality word, a precision text
 * in metres and a colour. Each table sets values on both sides of the band limits, so that a
 * shifted limit or a swapped comparison fails a named row. Non-finite and negative inputs have
 * rows too, since these functions must return a text for them as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "gps/NmeaRatings.h"

namespace talvik {
namespace {

struct QualiteCase {
  const char* name;
  double dilution;
  const char* text;
};

// Each limit belongs to the better band: 5 is still "Bonne" and 5.01 is "Acceptable". NaN compares
// false with every limit, and it must end in the worst band, not the best.
const QualiteCase kQualiteCases[] = {
    {"zero (empty field)", 0, "Ideale"},
    {"negative", -1, "Ideale"},
    {"1", 1, "Ideale"},
    {"just above 1", 1.01, "Optimale"},
    {"2", 2, "Optimale"},
    {"just above 2", 2.01, "Excellente"},
    {"3", 3, "Excellente"},
    {"just above 3", 3.01, "Bonne"},
    {"5", 5, "Bonne"},
    {"just above 5", 5.01, "Acceptable"},
    {"6", 6, "Acceptable"},
    {"just above 6", 6.01, "Faible"},
    {"8", 8, "Faible"},
    {"8.01", 8.01, "Inutilisable"},
    {"99.99", 99.99, "Inutilisable"},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), "Inutilisable"},
};

TEST(NmeaRatings, QualiteBands) {
  for (const auto& c : kQualiteCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Qualite(c.dilution), c.text);
  }
}

struct PrecisionCase {
  const char* name;
  double dilution;
  const char* text;
};

const double kInf = std::numeric_limits<double>::infinity();

// The figure is seven times the dilution, rounded with ties to even: 0.5 gives 3.5 and then 4,
// while 1.5 gives 10.5 and then 10. For -0.04 the product -0.28 must not show as "-0". 1e308 is
// finite, but seven times it exceeds the range of double and shows as infinity.
const PrecisionCase kPrecisionCases[] = {
    {"0.9 gives 6.3", 0.9, "≈ ± 6 M"},
    {"0.5 gives the tie 3.5, to even 4", 0.5, "≈ ± 4 M"},
    {"1.5 gives the tie 10.5, to even 10", 1.5, "≈ ± 10 M"},
    {"zero", 0, "≈ ± 0 M"},
    {"small negative rounds to 0, not -0", -0.04, "≈ ± 0 M"},
    {"negative", -1, "≈ ± -7 M"},
    {"99.99", 99.99, "≈ ± 700 M"},
    {"large but finite", 1e20, "≈ ± 700000000000000000000 M"},
    {"overflows to infinity", 1e308, "≈ ± ∞ M"},
    {"infinity", kInf, "≈ ± ∞ M"},
    {"minus infinity", -kInf, "≈ ± -∞ M"},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), "≈ ± ? M"},
};

TEST(NmeaRatings, PrecisionRoundsHalfToEven) {
  for (const auto& c : kPrecisionCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Precision(c.dilution), c.text);
  }
}

TEST(NmeaRatings, PrecisionOfAHugeFiniteValueIsItsFullDecimal) {
  const std::string prefix = "≈ ± ";
  const std::string suffix = " M";
  const std::string text = Precision(1e307);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(text.rfind(prefix, 0), 0u);
  // The sizes are unsigned; without this check the subtraction below could wrap around on a short
  // text.
  ASSERT_GT(text.size(), prefix.size() + suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  const std::string digits =
      text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  // 7e307 is a 7 followed by 307 more digits, 308 in all, so neither an exponent nor a fixed-size
  // buffer may shorten it.
  EXPECT_EQ(digits.size(), 308u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
}

struct SnrCase {
  std::uint8_t snr;
  std::uint32_t colour;
};

// Both ends of each band are listed, such as 11 and 20, and 0 and 255 are the limits of the byte.
// From 100 on the colour is 0.
const SnrCase kSnrCases[] = {
    {0, 0x3333FF},  {10, 0x3333FF}, {11, 0x4080FF},  {20, 0x4080FF},
    {21, 0x05D5DA}, {30, 0x05D5DA}, {31, 0x00BF00},  {50, 0x00BF00},
    {51, 0x00F900}, {99, 0x00F900}, {100, 0x000000}, {255, 0x000000},
};

TEST(NmeaRatings, SnrColorBands) {
  for (const auto& c : kSnrCases) {
    SCOPED_TRACE("snr " + std::to_string(c.snr));
    EXPECT_EQ(SnrColor(c.snr), c.colour);
  }
}

}  // namespace
}  // namespace talvik
