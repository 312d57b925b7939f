/*
 * Narrows a view from both ends, so the result points into the caller's text.
 */
#include "common/ControlBytes.h"

namespace talvik {

std::string_view TrimBlanksAndControls(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace talvik
