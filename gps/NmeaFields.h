#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

namespace talvik {

// Splits one sentence text into `fields` (emptied first), the way the
// decoders read sentences:
// - bytes 1 to 32 (the blank and the control characters) are skipped at the
//   start, after each field and after a comma; byte 0 is an ordinary byte;
// - a field runs up to the next comma or byte 1 to 32;
// - a run of such bytes, with or without one comma in it, separates two
//   fields; two commas with only such bytes between them give an empty field,
//   and a comma that is the text's last byte gives a final empty field;
// - a field that begins with a double quote runs to the closing quote and is
//   stored without its quotes, "" inside it standing for one quote; without a
//   closing quote it runs to the end of the text; what follows a closing
//   quote before the next separator is a field of its own.
// Example: "a, b,,c d," gives a, b, (empty), c, d, (empty).
// The splitting stops once `maxFields` fields are kept; those are the same as
// without the limit.
void SplitNmeaFields(std::string_view text, std::vector<std::string>& fields,
                     std::size_t maxFields = std::numeric_limits<std::size_t>::max());

// Field `index` of a split sentence, or an empty field when the sentence has
// fewer fields (a quoted field without its closing quote swallows the rest
// of the sentence, padding commas included).
const std::string& NmeaField(const std::vector<std::string>& fields, std::size_t index);

// The readers of the fields that hold more than one number. Characters are
// counted from 1; a part that is not an integer text reads as its default.

// A time of day hhmmss, optionally followed by .sss: ".000" is appended to a
// field shorter than 10 characters, then hours, minutes, seconds and
// milliseconds are characters 1-2, 3-4, 5-6 and 8-10 (default 0). So
// 123519.50 has no milliseconds (characters 8-10 read "50.") and an empty
// field is midnight. Nothing when a part is out of range (hours past 23,
// minutes or seconds past 59, or negative).
std::optional<TTime> ParseNmeaTime(std::string_view s);
// The same time of day; raises EConvertError where ParseNmeaTime gives
// nothing.
TTime NmeaTimeToTime(std::string_view s);

// A date ddmmyy: day 1-2 (default 1), month 3-4 (default 1), year 2000 plus
// 5-6 (default 0), so 1991 to 2099. Raises EConvertError when the day or the
// month is out of range.
TDate NmeaDateToDate(std::string_view s);

// A latitude ddmm.mmmm or longitude dddmm.mmmm in degrees (0 when `s` is no
// real text), negative when `hemisphere` is exactly "S" or "W". The degrees
// are the hundreds, kept in 8 bits.
double NmeaCoordToDegrees(std::string_view s, std::string_view hemisphere);

}  // namespace talvik
