#include "app/Icons.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QResource>

#include "app/Resources.h"

namespace talvik {

namespace {

// One of our bitmaps, drawn at build time: width and height (16 bits each,
// little endian), then the rows of premultiplied RGBA bytes. Raw pixels need
// no decoder: decoding PNGs took a good part of the window's start. A
// bitmap that does not hold together gives an empty picture.
QPixmap Bitmap(const QString& name) {
  InitResources();
  const QResource resource(QStringLiteral(":/icons/") + name + QStringLiteral(".rgba"));
  const QByteArray data = resource.uncompressedData();
  if (data.size() < 4) return {};
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  const int width = bytes[0] | bytes[1] << 8;
  const int height = bytes[2] | bytes[3] << 8;
  if (data.size() != 4 + static_cast<qsizetype>(width) * height * 4) return {};
  const QImage image(bytes + 4, width, height, width * 4, QImage::Format_RGBA8888_Premultiplied);
  // A copy: the pixels above live only as long as this call.
  return QPixmap::fromImage(image);
}

// An icon from "<name>" and its double size "<name>@2x".
void AddBitmap(QIcon& icon, const QString& name, QIcon::State state = QIcon::Off) {
  icon.addPixmap(Bitmap(name), QIcon::Normal, state);
  QPixmap large = Bitmap(name + QStringLiteral("@2x"));
  large.setDevicePixelRatio(2);
  icon.addPixmap(large, QIcon::Normal, state);
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 64, 128})
    icon.addPixmap(Bitmap(QStringLiteral("talvik-time-%1").arg(size)));
  return icon;
}

QIcon ShieldIcon() {
  QIcon icon;
  AddBitmap(icon, QStringLiteral("shield"));
  return icon;
}

QIcon LampIcon() {
  QIcon lamp;
  AddBitmap(lamp, QStringLiteral("gps-off"), QIcon::Off);
  AddBitmap(lamp, QStringLiteral("gps-on"), QIcon::On);
  return lamp;
}

}  // namespace talvik
