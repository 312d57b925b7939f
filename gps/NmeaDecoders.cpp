#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/DateTime.h"
#include "common/NumberText.h"
#include "gps/GpsNmea.h"
#include "gps/NmeaFields.h"

namespace talvik {
namespace {

// Padding commas, so that every field index read below exists even in a
// short sentence. RMC reads further than the others.
constexpr int kExtraCommas = 16;
constexpr int kExtraCommasRmc = 20;

// Characters `first` (counted from 1) to `first + count - 1` of `s`, or
// fewer when `s` is shorter.
std::string_view Chars(std::string_view s, std::size_t first, std::size_t count) {
  if (first - 1 >= s.size()) return {};
  return s.substr(first - 1, count);
}

// An integer field kept in 8 bits: the low byte of its 32-bit value.
std::uint8_t IntField8(std::string_view s) { return static_cast<std::uint8_t>(StrToIntDef(s, 0)); }

// The low 8 bits of the integer part of a finite `x`, as for a two's
// complement integer (-1 gives 255). fmod is exact, so this holds for values
// far beyond any integer type.
double Low8BitsOfIntegerPart(double x) {
  if (!std::isfinite(x)) return 0;
  double r = std::fmod(std::trunc(x), 256.0);
  if (r < 0) r += 256.0;
  return r;
}

}  // namespace

TTime TGpsNmea::NmeaTimeToTime(const std::string& s) const {
  std::string t = s;
  if (t.size() < 10) t += ".000";
  const std::int32_t hours = StrToIntDef(Chars(t, 1, 2), 0);
  const std::int32_t minutes = StrToIntDef(Chars(t, 3, 2), 0);
  const std::int32_t seconds = StrToIntDef(Chars(t, 5, 2), 0);
  const std::int32_t msecs = StrToIntDef(Chars(t, 8, 3), 0);
  return EncodeTime(hours, minutes, seconds, msecs);
}

TDate TGpsNmea::NmeaDateToDate(const std::string& s) const {
  const std::int32_t day = StrToIntDef(Chars(s, 1, 2), 1);
  const std::int32_t month = StrToIntDef(Chars(s, 3, 2), 1);
  // Two characters hold -9 to 99: the year is 1991 to 2099.
  const std::int32_t year = 2000 + StrToIntDef(Chars(s, 5, 2), 0);
  return EncodeDate(year, month, day);
}

double TGpsNmea::NmeaCoordToDegrees(const std::string& s, const std::string& hemisphere) const {
  const double v = StrToFloatDef(s, 0);
  // ddmm.mmmm or dddmm.mmmm: the degrees are the hundreds, kept in 8 bits.
  const double d = Low8BitsOfIntegerPart(v / 100);
  const double degrees = d + (v - d * 100) / 60;
  return hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
}

TGPGGA TGpsNmea::DecodeGPGGA(const std::string& Data) {
  TGPGGA r;
  if (!Actif()) return r;
  SplitFields(Data, kExtraCommas);
  const auto& f = *fNemaStrl;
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

TGPGSA TGpsNmea::DecodeGPGSA(const std::string& Data) {
  TGPGSA r;
  if (!Actif()) return r;
  SplitFields(Data, kExtraCommas);
  switch (IntField8(NmeaField(*fNemaStrl, 2))) {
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

TGPGSV TGpsNmea::DecodeGPGSV(const std::string& Data) {
  TGPGSV r;
  if (!Actif()) return r;
  SplitFields(Data, kExtraCommas);
  r.TotalNumberSatellitesInView = IntField8(NmeaField(*fNemaStrl, 3));
  r.Decoding = true;
  return r;
}

TGPRMC TGpsNmea::DecodeGPRMC(const std::string& Data) {
  TGPRMC r;
  if (!Actif()) return r;
  SplitFields(Data, kExtraCommasRmc);
  r.Status = NmeaField(*fNemaStrl, 2) == "A";
  r.DateOfPositionFix = NmeaDateToDate(NmeaField(*fNemaStrl, 9));
  r.Decoding = true;
  return r;
}

}  // namespace talvik
