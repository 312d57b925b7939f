#pragma once

#include <QRgb>
#include <map>
#include <string>

class QImage;

namespace talvik {
class TFormMain;
}

namespace talvik::test {

// Relative luminance and contrast ratio, as the accessibility guidelines
// (WCAG 2) define them.
double Luminance(QRgb rgb);
double Contrast(QRgb a, QRgb b);

// How a caption reads: the contrast between its ink (the pixel furthest
// from the background, a stroke's core) and its background (the colour most
// pixels of `image` have).
double TextContrast(const QImage& image);

// Every caption (label, radio button) shown on each page of `window`, by
// name, with the contrast its text has as the window paints it.
std::map<std::string, double> CaptionContrasts(TFormMain& window);

}  // namespace talvik::test
