#include "app/Icons.h"

#include <QImageReader>
#include <QPixmap>

#include "app/Resources.h"

namespace talvik {

namespace {

// Reads one of our PNGs with the built-in reader. A reader left to guess
// would first load every image plug-in installed (SVG, JPEG, GIF ...) to ask
// each whether it reads PNG: that alone cost several milliseconds at start.
QPixmap Png(const QString& name) {
  InitResources();
  QImageReader reader(QStringLiteral(":/icons/") + name + QStringLiteral(".png"), "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

// An icon from "<name>.png" and its double size "<name>@2x.png".
void AddPng(QIcon& icon, const QString& name, QIcon::State state = QIcon::Off) {
  icon.addPixmap(Png(name), QIcon::Normal, state);
  QPixmap large = Png(name + QStringLiteral("@2x"));
  large.setDevicePixelRatio(2);
  icon.addPixmap(large, QIcon::Normal, state);
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 64, 128})
    icon.addPixmap(Png(QStringLiteral("talvik-time-%1").arg(size)));
  return icon;
}

QIcon ShieldIcon() {
  QIcon icon;
  AddPng(icon, QStringLiteral("shield"));
  return icon;
}

QIcon LampIcon() {
  QIcon lamp;
  AddPng(lamp, QStringLiteral("gps-off"), QIcon::Off);
  AddPng(lamp, QStringLiteral("gps-on"), QIcon::On);
  return lamp;
}

}  // namespace talvik
