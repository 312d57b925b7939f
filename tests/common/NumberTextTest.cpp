/*
 * Pins down how text becomes integers and reals, and how reals become fixed-point text. Each table
 * row goes through both the Try form, which reports success, and the Def form, which falls back to
 * a default, so the two must agree on what is valid. The remaining tests cover the conversion
 * error's message, a comma locale, rounding and very large values.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/Errors.h"
#include "common/NumberText.h"
#include "support/Prerequisite.h"
#include "support/ScopedEnvironment.h"

namespace talvik {
namespace {

// Leading spaces pass, but a tab or a trailing space does not. Hexadecimal obeys the signed range
// too: "$80000000" fails instead of wrapping to -2147483648.
TEST(IntegerText, Table) {
  struct Row {
    const char* text;
    bool ok;
    // Read only when ok is true. The minimum is written as -2147483647 - 1 because 2147483648 does
    // not fit a 32-bit int.
    std::int32_t value;
  } rows[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"   42", true, 42},
      {"-42", true, -42},
      {"+7", true, 7},
      {"  -0", true, 0},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X10", true, 16},
      {"0x7fffffff", true, 2147483647},
      {"0X10", true, 16},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"42 ", false, 0},
      {"4 2", false, 0},
      {"12.5", false, 0},
      {"1e3", false, 0},
      {"\t42", false, 0},
      {"0b101", false, 0},
      {"$G", false, 0},
      {"--1", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("text '") + row.text + "'");
    // No row expects -99, so a success that leaves v unwritten is caught.
    std::int32_t v = -99;
    EXPECT_EQ(TryStrToInt(row.text, v), row.ok);
    if (row.ok) {
      EXPECT_EQ(v, row.value);
    }
    EXPECT_EQ(StrToIntDef(row.text, 600), row.ok ? row.value : 600);
  }
}

TEST(IntegerText, ConversionErrorNamesTheText) {
  try {
    StrToInt("M5");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    // The doubled quotes are part of the expected message.
    EXPECT_STREQ(e.what(), "''M5'' n'est pas une valeur entière valide");
  }
}

// Unlike integers, reals may have trailing spaces. Digits may be missing on one side of the point,
// not on both.
TEST(RealText, Table) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"4807.038", true, 4807.038},
      {"  0.9  ", true, 0.9},
      {"-12.5", true, -12.5},
      {"+3", true, 3.0},
      {"1e3", true, 1000.0},
      {"2.5E-1", true, 0.25},
      {"1e+2", true, 100.0},
      {"007", true, 7.0},
      {"5.", true, 5.0},
      {".5", true, 0.5},
      {"", false, 0},
      {"  ", false, 0},
      {"4807,038", false, 0},
      {"1,000.5", false, 0},
      {"1e", false, 0},
      {"e5", false, 0},
      {".", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x10", false, 0},
      {"1.2.3", false, 0},
      {"M", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("text '") + row.text + "'");
    double v = -99;
    EXPECT_EQ(TryStrToFloat(row.text, v), row.ok);
    if (row.ok) {
      EXPECT_DOUBLE_EQ(v, row.value);
    }
    EXPECT_DOUBLE_EQ(StrToFloatDef(row.text, 0), row.ok ? row.value : 0);
  }
}

// A locale whose decimal separator is a comma must change nothing: the
// receiver always writes ".".
TEST(RealText, IgnoresACommaLocale) {
  const test::ScopedLocale fr("fr_FR.UTF-8");
  if (!fr.Active()) {
    TALVIK_PREREQUISITE_MISSING()
        << "locale fr_FR.UTF-8 not generated (scripts/deps.sh test makes it)";
  }
  // Without a comma in force here, the checks below would prove nothing about the locale.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  double v = 0;
  EXPECT_TRUE(TryStrToFloat("4807.038", v));
  EXPECT_DOUBLE_EQ(v, 4807.038);
  EXPECT_FALSE(TryStrToFloat("4807,038", v));
  EXPECT_EQ(FormatFixed(48.1173, 6), "48.117300");
}

TEST(FormatFixed, UsesAFullStopAndRounds) {
  // The seventh decimal is 6, so the sixth rounds up to 7.
  EXPECT_EQ(FormatFixed(11.5166666666, 6), "11.516667");
  EXPECT_EQ(FormatFixed(0, 6), "0.000000");
  EXPECT_EQ(FormatFixed(-1.5, 1), "-1.5");
}

TEST(FormatFixed, WritesEveryDigitOfTheLargestValues) {
  // A double holds 1e22 exactly, so every digit is predictable.
  EXPECT_EQ(FormatFixed(1e22, 2), "10000000000000000000000.00");
  const std::string max = FormatFixed(-std::numeric_limits<double>::max(), 20);
  // Sign, 309 integer digits, point and 20 decimals: 331 characters.
  EXPECT_EQ(max.size(), 1 + 309 + 1 + 20u);
  EXPECT_EQ(max.substr(0, 8), "-1797693");
  // The largest double is a whole number, hence only zeros after the point.
  EXPECT_EQ(max.substr(max.size() - 21), "." + std::string(20, '0'));
}

}  // namespace
}  // namespace talvik
