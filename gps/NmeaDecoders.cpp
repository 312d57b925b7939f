#include "gps/NmeaDecoders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "gps/NmeaFields.h"

namespace talvik {
namespace {

// Padding commas, so that every field index read below exists even in a
// short sentence. RMC reads further than the others.
constexpr std::size_t kExtraCommas = 16;
constexpr std::size_t kExtraCommasRmc = 20;

// The fields of `sentence` with `extraCommas` commas appended.
std::vector<std::string> PaddedFields(std::string_view sentence, std::size_t extraCommas) {
  std::string text;
  text.reserve(sentence.size() + extraCommas);
  text.append(sentence).append(extraCommas, ',');
  std::vector<std::string> fields;
  SplitNmeaFields(text, fields);
  return fields;
}

// An integer field kept in 8 bits: the low byte of its 32-bit value.
std::uint8_t IntField8(std::string_view s) { return static_cast<std::uint8_t>(StrToIntDef(s, 0)); }

}  // namespace

TGPGGA DecodeGga(std::string_view sentence) {
  TGPGGA r;
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommas);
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
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommas);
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
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommas);
  r.TotalNumberSatellitesInView = IntField8(NmeaField(f, 3));
  r.Decoding = true;
  return r;
}

TGPRMC DecodeRmc(std::string_view sentence) {
  TGPRMC r;
  const std::vector<std::string> f = PaddedFields(sentence, kExtraCommasRmc);
  r.Status = NmeaField(f, 2) == "A";
  r.DateOfPositionFix = NmeaDateToDate(NmeaField(f, 9));
  r.Decoding = true;
  return r;
}

}  // namespace talvik
