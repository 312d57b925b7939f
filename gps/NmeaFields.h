#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
void SplitNmeaFields(std::string_view text, std::vector<std::string>& fields);

// Field `index` of a split sentence, or an empty field when the sentence has
// fewer fields (a quoted field without its closing quote swallows the rest
// of the sentence, padding commas included).
const std::string& NmeaField(const std::vector<std::string>& fields, std::size_t index);

}  // namespace talvik
