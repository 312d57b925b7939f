#include "gps/NmeaFields.h"

#include "common/ControlBytes.h"
#include "gps/GpsNmea.h"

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

}  // namespace

void SplitNmeaFields(std::string_view text, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = SkipBlanks(text, 0);
  while (i < text.size()) {
    std::string field;
    i = text[i] == '"' ? ReadQuoted(text, i, field) : ReadPlain(text, i, field);
    fields.push_back(std::move(field));
    i = SkipBlanks(text, i);
    if (i < text.size() && text[i] == ',') {
      if (i + 1 == text.size()) fields.emplace_back();
      i = SkipBlanks(text, i + 1);
    }
  }
}

const std::string& NmeaField(const std::vector<std::string>& fields, std::size_t index) {
  static const std::string kEmpty;
  return index < fields.size() ? fields[index] : kEmpty;
}

void TGpsNmea::SplitFields(const std::string& Data, int extraCommas) {
  // The link creates the work list when it opens; a link marked active
  // without being opened gets one here rather than failing.
  if (!fNemaStrl) fNemaStrl = std::make_unique<std::vector<std::string>>();
  std::string text = Data;
  text.append(static_cast<std::size_t>(extraCommas), ',');
  SplitNmeaFields(text, *fNemaStrl);
}

}  // namespace talvik
