#pragma once

#include <QFont>
#include <QString>

namespace talvik {

// The program's font: Tahoma, 8 points at 96 dots per inch (11 pixels).
// Where Tahoma is missing, Liberation Sans (Arial's widths) keeps the
// captions within their places; DejaVu Sans, wider, is the last resort.
QFont ProgramFont();

// A style sheet rule that gives every control the program's font. A desktop
// theme may give each kind of control a font of its own and replace the
// application's font once the program runs (qt6ct does both): a control
// whose own style names only part of its font (an italic caption) would
// take the rest from the theme. The style sheet's font wins over both.
QString ProgramFontRule();

}  // namespace talvik
