#pragma once

#include <string_view>

namespace talvik {

// The blank and the control characters, bytes 1 to 32. Byte 0 is not one
// of them: in a received sentence it is an ordinary byte, and text read from
// the system never holds it (the readers refuse such text).
inline bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// `text` without blanks and control characters at either end.
std::string_view TrimBlanksAndControls(std::string_view text);

}  // namespace talvik
