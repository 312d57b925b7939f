// libFuzzer target: the integer and real text conversions. The input is one
// text; its first bytes also give a double and a count of decimals for
// FormatFixed. Each conversion is checked against a reference written
// another way (the C library under the "C" locale, plain digit loops), while
// the process runs under a locale whose decimal separator is a comma, so that
// a conversion that follows the process locale is caught. A mismatch aborts
// with both results printed.
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/Errors.h"
#include "common/NumberText.h"

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

[[noreturn]] void Fail(const char* what, std::string_view text, const std::string& got,
                       const std::string& want) {
  std::fprintf(stderr, "%s mismatch on \"%.*s\": got %s, want %s\n", what,
               static_cast<int>(text.size()), text.data(), got.c_str(), want.c_str());
  std::abort();
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

bool HexDigit(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The integer text rule read literally: blanks, sign, prefix, digits of the
// base, the value in 32 bits. The digits' value comes from std::from_chars.
std::optional<std::int32_t> ReferenceInt(std::string_view s) {
  std::size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  s.remove_prefix(i);
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (s.starts_with(prefix)) {
      base = 16;
      s.remove_prefix(prefix.size());
      break;
    }
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!(base == 10 ? Digit(c) : HexDigit(c))) return std::nullopt;
  }
  // Leading zeros can make a long text with a small value.
  const std::size_t first = std::min(s.find_first_not_of('0'), s.size());
  s.remove_prefix(first);
  if (s.size() > 16) return std::nullopt;
  std::uint64_t magnitude = 0;
  if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (magnitude > (std::uint64_t{1} << 31)) return std::nullopt;
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void CheckInt(std::string_view text) {
  std::int32_t got = 0;
  const bool accepted = talvik::TryStrToInt(text, got);
  const std::optional<std::int32_t> want = ReferenceInt(text);
  if (accepted != want.has_value() || (accepted && got != *want)) {
    Fail("TryStrToInt", text, accepted ? std::to_string(got) : "no integer",
         want ? std::to_string(*want) : "no integer");
  }

  // A plain decimal text (no blank, no "+", no leading zero) reads back
  // exactly as the value prints.
  const bool plain = !text.empty() && text.find_first_not_of("-0123456789") == text.npos &&
                     text.find('-', 1) == text.npos &&
                     !(text.size() > 1 && text[text[0] == '-' ? 1 : 0] == '0');
  if (accepted && plain && text != "-0" && std::to_string(got) != text) {
    Fail("Decimal round trip", text, std::to_string(got), std::string(text));
  }

  for (std::int32_t def : {0, -1, INT32_MIN}) {
    const std::int32_t d = talvik::StrToIntDef(text, def);
    if (d != (accepted ? got : def)) {
      Fail("StrToIntDef", text, std::to_string(d), std::to_string(accepted ? got : def));
    }
  }

  try {
    const std::int32_t v = talvik::StrToInt(text);
    if (!accepted || v != got) Fail("StrToInt", text, std::to_string(v), "a conversion error");
  } catch (const talvik::EConvertError& e) {
    // what() is a C string: a text with a NUL byte shows up to that byte.
    std::string want_message = "''" + std::string(text) + "'' n'est pas une valeur entière valide";
    want_message.resize(std::strlen(want_message.c_str()));
    if (accepted) Fail("StrToInt", text, "a conversion error", std::to_string(got));
    if (e.what() != want_message) Fail("StrToInt message", text, e.what(), want_message);
  }
}

// The real text grammar as a small state machine over the trimmed text.
bool MatchesRealGrammar(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  enum { kStart, kSign, kInt, kDot, kFrac, kE, kESign, kExp } state = kStart;
  bool digits = false;
  for (char c : s) {
    if (Digit(c)) {
      if (state == kStart || state == kSign)
        state = kInt;
      else if (state == kDot)
        state = kFrac;
      else if (state == kE || state == kESign)
        state = kExp;
      if (state == kInt || state == kFrac) digits = true;
    } else if (c == '+' || c == '-') {
      if (state == kStart)
        state = kSign;
      else if (state == kE)
        state = kESign;
      else
        return false;
    } else if (c == '.') {
      if (state == kStart || state == kSign || state == kInt)
        state = kDot;
      else
        return false;
    } else if (c == 'e' || c == 'E') {
      if ((state == kInt || state == kDot || state == kFrac) && digits)
        state = kE;
      else
        return false;
    } else {
      return false;
    }
  }
  return digits && state != kE && state != kESign && state != kSign;
}

std::string Bits(double v) {
  const locale_t previous = uselocale(CLocale());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  uselocale(previous);
  return buf;
}

void CheckFloat(std::string_view text) {
  double got = 0;
  const bool accepted = talvik::TryStrToFloat(text, got);
  const bool grammar = MatchesRealGrammar(text);
  if (accepted && !grammar) Fail("TryStrToFloat", text, Bits(got), "no real text");
  if (grammar) {
    // strtod reads the same grammar, and more (hexadecimal, "inf", "nan"),
    // which the grammar check has already left out.
    const std::string z(text);
    char* end = nullptr;
    errno = 0;
    const double want = strtod_l(z.c_str(), &end, CLocale());
    const bool out_of_range = errno == ERANGE;
    if (*end != '\0' && std::string_view(end).find_first_not_of(' ') != std::string_view::npos) {
      Fail("strtod", text, "a stop before the end", "the whole text read");
    }
    if (!out_of_range) {
      if (!accepted) Fail("TryStrToFloat", text, "no real text", Bits(want));
      if (std::memcmp(&got, &want, sizeof got) != 0)
        Fail("TryStrToFloat", text, Bits(got), Bits(want));
    } else if (accepted && std::isinf(want)) {
      Fail("TryStrToFloat", text, Bits(got), "no real text (overflow)");
    }
  }
  const double def = -12.5;
  const double d = talvik::StrToFloatDef(text, def);
  const double want_d = accepted ? got : def;
  if (std::memcmp(&d, &want_d, sizeof d) != 0) Fail("StrToFloatDef", text, Bits(d), Bits(want_d));
}

std::string CFormatFixed(double value, int decimals) {
  const locale_t previous = uselocale(CLocale());
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  uselocale(previous);
  return buf;
}

void CheckFormatFixed(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double) + 1) return;
  double value;
  std::memcpy(&value, data, sizeof value);
  const int decimals = data[sizeof value] % 21;
  const std::string got = talvik::FormatFixed(value, decimals);
  if (!std::isfinite(value)) return;  // any text, no crash
  const std::string want = CFormatFixed(value, decimals);
  if (got != want) Fail("FormatFixed", Bits(value) + " " + std::to_string(decimals), got, want);
  double back = 0;
  if (!talvik::TryStrToFloat(got, back)) Fail("FormatFixed read back", got, "no real text", got);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A comma as decimal separator when the machine has such a locale.
  setlocale(LC_ALL, "fr_FR.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckInt(text);
  CheckFloat(text);
  CheckFormatFixed(data, size);
  return 0;
}
