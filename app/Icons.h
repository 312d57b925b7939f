#pragma once

#include <QIcon>

namespace talvik {

// The program's icons, drawn at build time from app/resources/*.svg into
// bitmaps of the sizes shown (and twice those for high-density screens).

// The program's own icon: window and task bar.
QIcon AppIcon();
// The mark of a command that needs the right to set the clock.
QIcon ShieldIcon();
// The latching GPS button's lamp: dark while released (Off), lit while
// pressed (On).
QIcon LampIcon();

}  // namespace talvik
