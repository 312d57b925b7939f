#pragma once

#include <QPalette>

namespace talvik::test {

// A dark desktop's palette, as qt6ct's "darker" scheme gives it to every
// program: light texts on dark surfaces.
QPalette DarkDesktopPalette();

}  // namespace talvik::test
