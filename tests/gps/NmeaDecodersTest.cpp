/*
 * Feeds literal GGA, RMC, GSA and GSV sentences to the free decoder functions and compares the
 * records they return, with no serial port or receiver involved. Most cases sit in tables that one
 * loop walks, with the row's name traced so that a failure names its sentence. Three outcomes are
 * kept apart: a record with Decoding true, a record with Decoding false, and a raised
 * EConvertError. Two tests at the end leave the tables: one asks a link that was never opened to
 * decode, the other repeats a decoding under a locale whose decimal sign is a comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/DateTime.h"
#include "common/Errors.h"
#include "gps/GpsNmea.h"
#include "gps/NmeaDecoders.h"
#include "gps/NmeaFields.h"
#include "gps/NmeaRatings.h"
#include "support/Prerequisite.h"
#include "support/ReferenceSentences.h"
#include "support/ScopedEnvironment.h"

namespace talvik {
namespace {

// Absolute margin in degrees. It is the whole margin for rows that expect 0, where a relative one
// would vanish.
constexpr double kDegreeTolerance = 1e-9;

TTime Hms(int h, int m, int s, int ms) { return EncodeTime(h, m, s, ms); }

// One sentence and the record expected from it. Coordinates are signed decimal degrees, while the
// hemisphere letter is expected separately because sign and letter can disagree: "South" gives 'S'
// with a positive latitude.
struct GgaCase {
  const char* name;
  const char* sentence;
  TTime time;
  double latitude;
  char latitudeHemisphere;
  double longitude;
  char longitudeHemisphere;
  std::uint8_t fix;
  std::uint8_t satellites;
  double dilution;
};

// Coordinates are degrees times 100 plus minutes: 4807.038 is 48 + 7.038 / 60 = 48.1173. The
// degrees are kept in 8 bits and the minutes are what remains after them, so 30000.0 has 300 - 256
// = 44 degrees and 30000 - 4400 = 25600 minutes. Fix and satellites wrap in the same way: 258
// gives 2 and 264 gives 8. Fields missing at the end of a sentence are expected as 0.
const GgaCase kGgaCases[] = {
    {"reference", test::kReferenceGga.c_str(), Hms(12, 35, 19, 0), 48.1173, 'N', 11.0 + 31.0 / 60,
     'E', 1, 8, 0.9},
    {"south and west are negative", "$GPGGA,123519.000,4807.038,S,01131.000,W,1,08,0.9",
     Hms(12, 35, 19, 0), -48.1173, 'S', -(11.0 + 31.0 / 60), 'W', 1, 8, 0.9},
    {"two decimals are no milliseconds", "$GPGGA,123519.50,4807.038,N,01131.000,E,1,08,0.9",
     Hms(12, 35, 19, 0), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 1, 8, 0.9},
    {"one decimal is no milliseconds", "$GPGGA,123519.5,4807.038,N,01131.000,E,1,08,0.9",
     Hms(12, 35, 19, 0), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 1, 8, 0.9},
    {"three decimals are milliseconds", "$GPGGA,123519.500,4807.038,N,01131.000,E,1,08,0.9",
     Hms(12, 35, 19, 500), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 1, 8, 0.9},
    {"four decimals keep three", "$GPGGA,235959.9999,4807.038,N,01131.000,E,1,08,0.9",
     Hms(23, 59, 59, 999), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 1, 8, 0.9},
    {"empty time is midnight", "$GPGGA,,4807.038,N,01131.000,E,1,08,0.9", Hms(0, 0, 0, 0), 48.1173,
     'N', 11.0 + 31.0 / 60, 'E', 1, 8, 0.9},
    {"hemisphere is the first character", "$GPGGA,123519,4807.038,North,01131.000,East",
     Hms(12, 35, 19, 0), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 0, 0, 0},
    {"only exactly S or W negate", "$GPGGA,123519,4807.038,South,01131.000,West",
     Hms(12, 35, 19, 0), 48.1173, 'S', 11.0 + 31.0 / 60, 'W', 0, 0, 0},
    {"non-numeric fields give defaults", "$GPGGA,123519,abc,N,x,E,one,two,three",
     Hms(12, 35, 19, 0), 0, 'N', 0, 'E', 0, 0, 0},
    {"8-bit fix and satellites", "$GPGGA,123519,4807.038,N,01131.000,E,258,264,1.5",
     Hms(12, 35, 19, 0), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 2, 8, 1.5},
    {"degrees wrap at 256", "$GPGGA,123519,25630.0,N,30000.0,E", Hms(12, 35, 19, 0), 25630.0 / 60,
     'N', 44 + (30000.0 - 4400) / 60, 'E', 0, 0, 0},
    {"huge coordinate does not fail", "$GPGGA,123519,1e300,N,-1e300,E", Hms(12, 35, 19, 0),
     1e300 / 60, 'N', -1e300 / 60, 'E', 0, 0, 0},
    {"hexadecimal integer text", "$GPGGA,123519,4807.038,N,01131.000,E,$1,0x0C,0.9",
     Hms(12, 35, 19, 0), 48.1173, 'N', 11.0 + 31.0 / 60, 'E', 1, 12, 0.9},
};

TEST(NmeaDecoders, GgaFields) {
  for (const auto& c : kGgaCases) {
    SCOPED_TRACE(c.name);
    const TGPGGA r = DecodeGga(c.sentence);
    // The fields mean something only in a decoded record, so a failure here ends the test and the
    // later rows do not run.
    ASSERT_TRUE(r.Decoding);
    EXPECT_DOUBLE_EQ(r.UTCtimeOfPositionFix, c.time);
    // The relative part serves the 1e300 row: near 1.7e298 neighbouring doubles lie much further
    // apart than the absolute margin.
    EXPECT_NEAR(r.Latitude, c.latitude, std::fabs(c.latitude) * 1e-12 + kDegreeTolerance);
    EXPECT_EQ(r.LatitudeHemisphere, c.latitudeHemisphere);
    EXPECT_NEAR(r.Longitude, c.longitude, std::fabs(c.longitude) * 1e-12 + kDegreeTolerance);
    EXPECT_EQ(r.LongitudeHemisphere, c.longitudeHemisphere);
    EXPECT_EQ(r.PositionFixIndicator, c.fix);
    EXPECT_EQ(r.NumberOfSatellitesInUse, c.satellites);
    EXPECT_DOUBLE_EQ(r.HorizontalDilutionOfPrecision, c.dilution);
  }
}

struct SentenceCase {
  const char* name;
  const char* sentence;
};

// One empty or absent hemisphere is enough to refuse the sentence, even when the time and both
// coordinates are good. In the last row the open quote makes everything after the tag a single
// field, so no hemisphere is found.
const SentenceCase kGgaNotDecoded[] = {
    {"no fix", "$GPGGA,002153.000,,,,,0,00,,,M,,M,,"},
    {"latitude hemisphere empty", "$GPGGA,123519,4807.038,,01131.000,E,1,08,0.9"},
    {"longitude hemisphere empty", "$GPGGA,123519,4807.038,N,01131.000,,1,08,0.9"},
    {"tag only", "$GPGGA"},
    {"unclosed quote swallows the rest", "$GPGGA,\"123519,4807.038,N,01131.000,E"},
};

// A refusal is told by the flag alone; an exception here would fail the test.
TEST(NmeaDecoders, GgaWithoutHemispheresIsNotDecoded) {
  for (const auto& c : kGgaNotDecoded) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeGga(c.sentence).Decoding);
  }
}

// Both hemispheres are present in these rows, so that the time alone decides the outcome. The time
// is cut by position, two characters each: "-12359" reads as hour -1, minute 23, second 59.
const SentenceCase kGgaBadTime[] = {
    {"hour 24", "$GPGGA,240000,4807.038,N,01131.000,E,1,08,0.9"},
    {"minute 60", "$GPGGA,126000,4807.038,N,01131.000,E,1,08,0.9"},
    {"second 60", "$GPGGA,123560,4807.038,N,01131.000,E,1,08,0.9"},
    {"negative hour", "$GPGGA,-12359,4807.038,N,01131.000,E,1,08,0.9"},
    {"negative milliseconds", "$GPGGA,123559.-10,4807.038,N,01131.000,E,1,08,0.9"},
};

TEST(NmeaDecoders, GgaTimeOutOfRangeRaisesConversionError) {
  for (const auto& c : kGgaBadTime) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DecodeGga(c.sentence), EConvertError);
  }
}

// The expected date is held as plain numbers and encoded in the test; status is true for a field
// of exactly "A".
struct RmcCase {
  const char* name;
  const char* sentence;
  bool status;
  int year, month, day;
};

// The date is cut as ddmmyy and the year is 2000 plus its two characters, with no century window:
// 94 gives 2094, and "-9" gives 1991. A part that is missing or not a number takes its default,
// day 1, month 1 or year 2000, so "05" is 5 January 2000.
const RmcCase kRmcCases[] = {
    {"reference", "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E", true, 2094, 11,
     19},
    {"status V keeps the date", "$GPRMC,225446,V,4916.45,N,12311.12,W,000.5,054.7,191194", false,
     2094, 11, 19},
    {"status must be exactly A", "$GPRMC,225446,AA,,,,,,,191194", false, 2094, 11, 19},
    {"lower-case a is not A", "$GPRMC,225446,a,,,,,,,191194", false, 2094, 11, 19},
    {"empty date", "$GPRMC,225446,A,,,,,,,", true, 2000, 1, 1},
    {"completely empty sentence", "$GPRMC,,V,,,,,,,,,,N", false, 2000, 1, 1},
    {"leap day of 2000", "$GPRMC,,A,,,,,,,290200", true, 2000, 2, 29},
    {"negative two-character year", "$GPRMC,,A,,,,,,,0101-9", true, 1991, 1, 1},
    {"week-rollover year 99", "$GPRMC,,A,,,,,,,220899", true, 2099, 8, 22},
    {"unclosed quote swallows status and date", "$GPRMC,225446,\"A,,,,,,,191194", false, 2000, 1,
     1},
    {"2208-1 is in 1999", "$GPRMC,,A,,,,,,,2208-1", true, 1999, 8, 22},
    {"short date takes defaults", "$GPRMC,,A,,,,,,,05", true, 2000, 1, 5},
    {"non-numeric parts take defaults", "$GPRMC,,A,,,,,,,xxyyzz", true, 2000, 1, 1},
};

TEST(NmeaDecoders, RmcFields) {
  for (const auto& c : kRmcCases) {
    SCOPED_TRACE(c.name);
    const TGPRMC r = DecodeRmc(c.sentence);
    // Unlike GGA, an RMC sentence decodes even when nearly empty or with status V; a caller has to
    // look at Status to know whether the fix is valid.
    ASSERT_TRUE(r.Decoding);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.DateOfPositionFix, EncodeDate(c.year, c.month, c.day));
  }
}

// Defaults replace only what cannot be read: a written 00 is a number and is refused, where an
// empty date gives 1 January 2000. "-10194" is cut into day -1, month 01, year 94.
const SentenceCase kRmcBadDate[] = {
    {"day 0", "$GPRMC,225446,A,,,,,,,000000"},
    {"day 32", "$GPRMC,225446,A,,,,,,,320194"},
    {"month 13", "$GPRMC,225446,A,,,,,,,011394"},
    {"29 February 2001", "$GPRMC,225446,A,,,,,,,290201"},
    {"negative day", "$GPRMC,225446,A,,,,,,,-10194"},
};

TEST(NmeaDecoders, RmcDateOutOfRangeRaisesConversionError) {
  for (const auto& c : kRmcBadDate) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DecodeRmc(c.sentence), EConvertError);
  }
}

// The time field's own rules are in NmeaFieldsTest.
TEST(NmeaDecoders, RmcTimeIsField1ReadAsGgaTimesAre) {
  // Chains the two steps, taking the raw text of the field and then parsing it, so that an
  // impossible time comes back as an empty optional.
  const auto rmcTime = [](std::string_view sentence) {
    return ParseNmeaTime(RmcTimeField(sentence));
  };
  EXPECT_EQ(RmcTimeField("$GPRMC,225446,A,4916.45,N"), "225446");
  EXPECT_EQ(rmcTime("$GPRMC,225446,A,4916.45,N"), std::optional<TTime>(Hms(22, 54, 46, 0)));
  // A bare tag has no field 1; it reads as empty text, and so as midnight and not as nothing.
  EXPECT_EQ(rmcTime("$GPRMC"), std::optional<TTime>(Hms(0, 0, 0, 0)));
  // Nothing, where DecodeGga raises.
  EXPECT_EQ(rmcTime("$GPRMC,240000,A"), std::nullopt);
}

struct GsaCase {
  const char* name;
  const char* sentence;
  const char* fixType;
};

// The fix number is read in 8 bits, so 258 counts as 2. A leading blank is accepted, but trailing
// text spoils the number: "3D" falls back to "--".
const GsaCase kGsaCases[] = {
    {"3", "$GPGSA,A,3,04,05", "3D"},
    {"2", "$GPGSA,A,2", "2D"},
    {"1", "$GPGSA,A,1", "--"},
    {"empty", "$GPGSA,A,", "--"},
    {"missing", "$GPGSA", "--"},
    {"258 in 8 bits", "$GPGSA,A,258", "2D"},
    {"blank after the comma", "$GPGSA,A, 3", "3D"},
    {"not a number", "$GPGSA,A,3D", "--"},
};

TEST(NmeaDecoders, GsaFixType) {
  for (const auto& c : kGsaCases) {
    SCOPED_TRACE(c.name);
    const TGPGSA r = DecodeGsa(c.sentence);
    EXPECT_TRUE(r.Decoding);
    EXPECT_EQ(r.FixType, c.fixType);
  }
}

struct GsvCase {
  const char* name;
  const char* sentence;
  std::uint8_t inView;
};

// The count is field 3, counting the tag as field 0, and is kept in 8 bits: 268 - 256 = 12.
const GsvCase kGsvCases[] = {
    {"12 in view", "$GPGSV,3,1,12,01,10,158,45", 12},
    {"empty", "$GPGSV,3,1,,", 0},
    {"missing", "$GPGSV", 0},
    {"8 bits", "$GPGSV,1,1,268", 12},
};

TEST(NmeaDecoders, GsvSatellitesInView) {
  for (const auto& c : kGsvCases) {
    SCOPED_TRACE(c.name);
    const TGPGSV r = DecodeGsv(c.sentence);
    EXPECT_TRUE(r.Decoding);
    EXPECT_EQ(r.TotalNumberSatellitesInView, c.inView);
  }
}

TEST(NmeaDecodersClosed, ClosedLinkDecodesNothing) {
  TGpsNmea link;
  ASSERT_FALSE(link.Actif());
  // Fields that would raise on an open link are not even read.
  EXPECT_FALSE(link.DecodeGPGGA("$GPGGA,990000,4807.038,N,01131.000,E,1,08,0.9").Decoding);
  // The free DecodeGsa gives "3D" for this same sentence, so the refusal comes from the closed
  // link and not from the text.
  EXPECT_FALSE(link.DecodeGPGSA("$GPGSA,A,3").Decoding);
  EXPECT_FALSE(link.DecodeGPGSV("$GPGSV,3,1,12").Decoding);
  EXPECT_FALSE(link.DecodeGPRMC("$GPRMC,225446,A,,,,,,,000000").Decoding);
}

TEST(NmeaDecoders, CommaDecimalLocaleGivesTheSameNumbers) {
  const char* sentence = "$GPGGA,123519.250,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,";
  // Decoded before the locale changes, to serve as the baseline.
  const TGPGGA inC = DecodeGga(sentence);
  const test::ScopedLocale fr("fr_FR.UTF-8");
  if (!fr.Active()) {
    TALVIK_PREREQUISITE_MISSING()
        << "locale fr_FR.UTF-8 not generated (scripts/deps.sh test makes it)";
  }
  // Proves that the comma is really in force; without it the comparisons below could pass without
  // testing anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const TGPGGA inFr = DecodeGga(sentence);
  ASSERT_TRUE(inFr.Decoding);
  // Compared exactly, without a margin, since the same text must give the same bits. A number
  // reader that followed the locale would stop at the point and take 4807.038 as 4807, giving
  // 48.1167 degrees in place of 48.1173.
  EXPECT_EQ(inFr.UTCtimeOfPositionFix, inC.UTCtimeOfPositionFix);
  EXPECT_EQ(inFr.Latitude, inC.Latitude);
  EXPECT_EQ(inFr.Longitude, inC.Longitude);
  EXPECT_EQ(inFr.HorizontalDilutionOfPrecision, 0.9);
  EXPECT_EQ(Precision(inFr.HorizontalDilutionOfPrecision), "≈ ± 6 M");
}

}  // namespace
}  // namespace talvik
