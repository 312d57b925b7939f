#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvik {

// Integer texts, one rule throughout: leading blanks skipped; an optional
// sign; decimal digits, or hexadecimal digits (either case) after "$", "x",
// "X", "0x" or "0X"; nothing else after the digits; the value fits a signed
// 32-bit integer. An empty text is no integer text.
bool TryStrToInt(std::string_view s, std::int32_t& out);
// The value, or `def` when `s` is no integer text.
std::int32_t StrToIntDef(std::string_view s, std::int32_t def);
// The value; raises EConvertError "''s'' n'est pas une valeur entière valide".
std::int32_t StrToInt(std::string_view s);

inline constexpr std::string_view kInvalidIntegerText =
    "''%s'' n'est pas une valeur entière valide";

// Real texts: leading and trailing blanks skipped; an optional sign, digits,
// optionally "." and further digits, optionally an exponent ("E" or "e", an
// optional sign, digits). The separator is always ".", whatever the process
// locale says. Anything else, an empty text included, is no real text.
bool TryStrToFloat(std::string_view s, double& out);
// The value, or `def` when `s` is no real text.
double StrToFloatDef(std::string_view s, double def);

// `value` in fixed notation with `decimals` digits after a "." separator,
// whatever the process locale says.
std::string FormatFixed(double value, int decimals);

}  // namespace talvik
