/*
 * Fills a palette from a table that holds for every colour group, then greys three text roles in
 * the disabled group alone.
 */
#include "tests/support/qt/DarkPalette.h"

#include <QColor>

namespace talvik::test {

QPalette DarkDesktopPalette() {
  struct Role {
    QPalette::ColorRole Role;
    QRgb Colour;
  };
  // The values carry no alpha byte; a QColor built from a QRgb ignores alpha, so these colours are
  // opaque.
  const Role roles[] = {
      {QPalette::WindowText, 0xffffff},      {QPalette::Button, 0x424245},
      {QPalette::Light, 0x979797},           {QPalette::Midlight, 0x5e5c5b},
      {QPalette::Dark, 0x302f2e},            {QPalette::Mid, 0x4a4947},
      {QPalette::Text, 0xffffff},            {QPalette::BrightText, 0xffffff},
      {QPalette::ButtonText, 0xffffff},      {QPalette::Base, 0x3d3d3d},
      {QPalette::Window, 0x222020},          {QPalette::Shadow, 0xe7e4e0},
      {QPalette::Highlight, 0x12608a},       {QPalette::HighlightedText, 0xf9f9f9},
      {QPalette::Link, 0x0986d3},            {QPalette::LinkVisited, 0xa70b06},
      {QPalette::AlternateBase, 0x5c5b5a},   {QPalette::ToolTipBase, 0x3f3f36},
      {QPalette::ToolTipText, 0xffffff},     {QPalette::PlaceholderText, 0xb0b0b0},
  };
  QPalette palette;
  // Without a group, setColor writes the active, inactive and disabled groups at once, so the
  // greys must come after this loop or it would overwrite them.
  for (const Role& r : roles) palette.setColor(r.Role, QColor(r.Colour));
  // Greyed texts, as the scheme gives them.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, QColor(0x808080));
  return palette;
}

}  // namespace talvik::test
