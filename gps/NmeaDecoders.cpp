#include "gps/NmeaDecoders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "gps/NmeaFields.h"

namespace talvik {
namespace {

// Commas appended to the sentence before it is split. A missing field reads
// as empty anyway; the padding shows only in a quoted field without its
// closing quote, which runs to the end of the text and so takes it in.
constexpr std::size_t kExtraCommas = 16;
constexpr std::size_t kExtraCommasRmc = 20;

// How many fields each decoder reads: the tag and those up to its last index.
constexpr std::size_t kGgaFields = 9;
constexpr std::size_t kGsaFields = 3;
constexpr std::size_t kGsvFields = 4;
constexpr std::size_t kRmcFields = 10;
constexpr std::size_t kRmcTimeFields = 2;

// The first `count` fields of `sentence` with `extraCommas` commas appended.
// The decoders read no further: the rest is not split at all, which halves
// the time a sentence takes.
std::vector<std::string> PaddedFields(std::string_view sentence, std::size_t extraCommas,
                                      std::size_t count) {
  std::string text;
  text.reserve(sentence.size() + extraCommas);
  text.append(sentence).append(extraCommas, ',');
  std::vector<std::string> fields;
  fields.reserve(count);
  SplitNmeaFields(text, fields, count);
  return fields;
}

// An integer field kept in 8 bits: the low byte of its 32-bit value.
std::uint8_t IntField8(std::string_view s) { return static_cast<std::uint8_t>(StrToIntDef(s, 0)); }

}  // namespace

TGPGGA DecodeGga(std::string_view sentence) {
  TGPGGA r;
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommas, kGgaFields);
  r.UTCtimeOfPositionFix = NmeaTimeToTime(NmeaField(f, 1));
  r.Latitude = NmeaCoordToDegrees(NmeaField(f, 2), NmeaField(f, 3));
  r.Longitude = NmeaCoordToDegrees(NmeaField(f, 4), NmeaField(f, 5));
  // Without a fix the receiver leaves the hemispheres empty.
  if (NmeaField(f, 3).empty() || NmeaField(f, 5).empty()) return r;
  r.LatitudeHemisphere = NmeaField(f, 3)[0];
  r.LongitudeHemisphere = NmeaField(f, 5)[0];
  r.PositionFixIndicator = IntField8(NmeaField(f, 6));
  r.NumberOfSatellitesInUse = IntField8(NmeaField(f, 7));
  r.HorizontalDilutionOfPrecision = StrToFloatDef(NmeaField(f, 8), 0);
  r.Decoding = true;
  return r;
}

TGPGSA DecodeGsa(std::string_view sentence) {
  TGPGSA r;
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommas, kGsaFields);
  switch (IntField8(NmeaField(f, 2))) {
    case 2:
      r.FixType = "2D";
      break;
    case 3:
      r.FixType = "3D";
      break;
    default:
      r.FixType = "--";
  }
  r.Decoding = true;
  return r;
}

TGPGSV DecodeGsv(std::string_view sentence) {
  TGPGSV r;
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommas, kGsvFields);
  r.TotalNumberSatellitesInView = IntField8(NmeaField(f, 3));
  r.Decoding = true;
  return r;
}

TGPRMC DecodeRmc(std::string_view sentence) {
  TGPRMC r;
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommasRmc, kRmcFields);
  r.Status = NmeaField(f, 2) == "A";
  r.DateOfPositionFix = NmeaDateToDate(NmeaField(f, 9));
  r.Decoding = true;
  return r;
}

std::string RmcTimeField(std::string_view sentence) {
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommasRmc, kRmcTimeFields);
  return NmeaField(f, 1);
}

}  // namespace talvik
