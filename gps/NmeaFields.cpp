#include "gps/NmeaFields.h"

#include <cmath>
#include <cstdint>

#include "common/ControlBytes.h"
#include "common/NumberText.h"

namespace talvik {
namespace {

// Blanks and control characters separate fields; byte 0 does not, and
// bytes 128 to 255 are ordinary field bytes.
bool IsSeparatorBlank(char c) { return IsBlankOrControl(c); }

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && IsSeparatorBlank(text[i])) ++i;
  return i;
}

// Reads the quoted field that starts at `i` (on its opening quote); returns
// the index just past the closing quote, or the text's end.
std::size_t ReadQuoted(std::string_view text, std::size_t i, std::string& field) {
  ++i;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i += 2;
        continue;
      }
      return i + 1;
    }
    field += text[i++];
  }
  return i;
}

std::size_t ReadPlain(std::string_view text, std::size_t i, std::string& field) {
  const std::size_t start = i;
  while (i < text.size() && text[i] != ',' && !IsSeparatorBlank(text[i])) ++i;
  field.assign(text.substr(start, i - start));
  return i;
}

// Characters `first` (counted from 1) to `first + count - 1` of `s`, or
// fewer when `s` is shorter.
std::string_view Chars(std::string_view s, std::size_t first, std::size_t count) {
  if (first - 1 >= s.size()) return {};
  return s.substr(first - 1, count);
}

// The low 8 bits of the integer part of a finite `x`, as for a two's
// complement integer (-1 gives 255). fmod is exact, so this holds for values
// far beyond any integer type.
double Low8BitsOfIntegerPart(double x) {
  if (!std::isfinite(x)) return 0;
  double r = std::fmod(std::trunc(x), 256.0);
  if (r < 0) r += 256.0;
  return r;
}

// The parts of a time field, each read alone: no range checked yet.
struct TTimeParts {
  std::int32_t Hours;
  std::int32_t Minutes;
  std::int32_t Seconds;
  std::int32_t Msecs;
};

TTimeParts ReadTimeParts(std::string_view s) {
  std::string t(s);
  if (t.size() < 10) t += ".000";
  return {StrToIntDef(Chars(t, 1, 2), 0), StrToIntDef(Chars(t, 3, 2), 0),
          StrToIntDef(Chars(t, 5, 2), 0), StrToIntDef(Chars(t, 8, 3), 0)};
}

}  // namespace

void SplitNmeaFields(std::string_view text, std::vector<std::string>& fields,
                     std::size_t maxFields) {
  fields.clear();
  std::size_t i = SkipBlanks(text, 0);
  while (i < text.size() && fields.size() < maxFields) {
    std::string field;
    i = text[i] == '"' ? ReadQuoted(text, i, field) : ReadPlain(text, i, field);
    fields.push_back(std::move(field));
    i = SkipBlanks(text, i);
    if (i < text.size() && text[i] == ',') {
      if (i + 1 == text.size() && fields.size() < maxFields) fields.emplace_back();
      i = SkipBlanks(text, i + 1);
    }
  }
}

const std::string& NmeaField(const std::vector<std::string>& fields, std::size_t index) {
  static const std::string kEmpty;
  return index < fields.size() ? fields[index] : kEmpty;
}

std::optional<TTime> ParseNmeaTime(std::string_view s) {
  const TTimeParts p = ReadTimeParts(s);
  TTime time = 0;
  if (!TryEncodeTime(p.Hours, p.Minutes, p.Seconds, p.Msecs, time)) return std::nullopt;
  return time;
}

TTime NmeaTimeToTime(std::string_view s) {
  const TTimeParts p = ReadTimeParts(s);
  return EncodeTime(p.Hours, p.Minutes, p.Seconds, p.Msecs);
}

TDate NmeaDateToDate(std::string_view s) {
  const std::int32_t day = StrToIntDef(Chars(s, 1, 2), 1);
  const std::int32_t month = StrToIntDef(Chars(s, 3, 2), 1);
  // Two characters hold -9 to 99: the year is 1991 to 2099.
  const std::int32_t year = 2000 + StrToIntDef(Chars(s, 5, 2), 0);
  return EncodeDate(year, month, day);
}

double NmeaCoordToDegrees(std::string_view s, std::string_view hemisphere) {
  const double v = StrToFloatDef(s, 0);
  // ddmm.mmmm or dddmm.mmmm: the degrees are the hundreds, kept in 8 bits.
  const double d = Low8BitsOfIntegerPart(v / 100);
  const double degrees = d + (v - d * 100) / 60;
  return hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
}

}  // namespace talvik
