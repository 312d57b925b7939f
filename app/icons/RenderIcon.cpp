// Build tool: renders one of the program's SVG icons at a given size, once,
// so that the program needs neither the SVG renderer nor its plug-ins.
//
//   talvik_render_icon IN.svg OUT WIDTH HEIGHT
//
// OUT ending in ".png" gets a PNG (for the style sheet, which reads image
// files). Any other OUT gets the raw form the program reads without a
// decoder: width and height as 16-bit little-endian numbers, then the rows
// of premultiplied RGBA bytes.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

namespace {

bool WriteRaw(const QImage& image, const char* path) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const unsigned char header[4] = {static_cast<unsigned char>(rgba.width() & 0xFF),
                                   static_cast<unsigned char>(rgba.width() >> 8),
                                   static_cast<unsigned char>(rgba.height() & 0xFF),
                                   static_cast<unsigned char>(rgba.height() >> 8)};
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  const auto rowBytes = static_cast<std::size_t>(rgba.width()) * 4;
  for (int y = 0; ok && y < rgba.height(); ++y)
    ok = std::fwrite(rgba.constScanLine(y), 1, rowBytes, out) == rowBytes;
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s IN.svg OUT WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[3]);
  const int height = std::atoi(argv[4]);
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
    std::fprintf(stderr, "bad size %s x %s\n", argv[3], argv[4]);
    return 2;
  }
  // No window: the offscreen platform is enough to paint into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "%s: not a valid SVG\n", argv[1]);
    return 1;
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  svg.render(&painter);
  painter.end();
  const QString out = QString::fromLocal8Bit(argv[2]);
  const bool written =
      out.endsWith(QStringLiteral(".png")) ? image.save(out, "PNG") : WriteRaw(image, argv[2]);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
