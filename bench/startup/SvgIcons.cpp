// The program's icons the simple way, for the start-up comparison only:
// Qt's SVG icon engine (a plug-in of libqt6svg6) draws the SVG sources at
// run time, in whatever size is asked. Linked into talvik_time_svg_icons in
// place of app/Icons.cpp, whose bitmaps were drawn at build time.
#include <QtCore/qglobal.h>

#include "app/Icons.h"

// Q_INIT_RESOURCE names a function of the global namespace.
static void InitSvgIcons() { Q_INIT_RESOURCE(svg_icons); }

namespace talvik {

namespace {

QIcon Picture(const char* name) {
  static const bool registered = (InitSvgIcons(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/svg-icons/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

QIcon AppIcon() { return Picture("talvik-time"); }

QIcon ShieldIcon() { return Picture("shield"); }

QIcon LampIcon() {
  QIcon lamp = Picture("gps-off");
  lamp.addFile(QStringLiteral(":/svg-icons/gps-on.svg"), QSize(), QIcon::Normal, QIcon::On);
  return lamp;
}

}  // namespace talvik
