/*
 * Measures how well captions read from the pixels a window paints. CaptionContrasts turns to each
 * page in turn, grabs the window once, and cuts each caption's text area out of that picture.
 * TextContrast then takes the commonest colour of the cutting as background and keeps the
 * strongest contrast found against it.
 */
#include "tests/app/CaptionContrast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "app/FormMain.h"

namespace talvik::test {

namespace {

// The colour most pixels of `image` have.
QRgb Background(const QImage& image) {
  // The mask drops the alpha byte, so pixels of one colour count together whatever their alpha.
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
  // The image must have at least one pixel, as the result is read straight from the iterator. On a
  // tie the lowest colour value wins, since the map is sorted by it.
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Where a caption's text is painted: a radio button's caption beside its
// mark.
QRect TextArea(QWidget* control) {
  // The mark is left out because its own pixels could pass for ink and hide a faint caption.
  if (auto* radio = qobject_cast<QRadioButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const QRect contents =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    return QRect(radio->mapTo(radio->window(), contents.topLeft()), contents.size());
  }
  return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

}  // namespace

double Luminance(QRgb rgb) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    // Channels are made linear before they are weighted: mid grey, 128 of 255, gives about 0.216
    // and not 0.5.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
         0.0722 * channel(qBlue(rgb));
}

// The order of the colours does not matter. The result runs from 1 for equal colours to 1.05 /
// 0.05 = 21 for black on white.
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double TextContrast(const QImage& image) {
  const QRgb background = Background(image);
  double best = 1.0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      best = std::max(best, Contrast(image.pixel(x, y), background));
  return best;
}

std::map<std::string, double> CaptionContrasts(TFormMain& window) {
  std::map<std::string, double> contrasts;
  auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    QList<QWidget*> captions;
    for (QLabel* label : pages->widget(i)->findChildren<QLabel*>()) captions << label;
    for (QRadioButton* radio : pages->widget(i)->findChildren<QRadioButton*>()) captions << radio;
    for (QWidget* caption : captions) {
      const QString text = qobject_cast<QLabel*>(caption) != nullptr
                               ? qobject_cast<QLabel*>(caption)->text()
                               : qobject_cast<QAbstractButton*>(caption)->text();
      // A blank caption has no ink and would be reported with a contrast of 1.
      if (text.trimmed().isEmpty()) continue;
      contrasts[caption->objectName().toStdString()] = TextContrast(shot.copy(TextArea(caption)));
    }
  }
  pages->setCurrentIndex(0);
  return contrasts;
}

}  // namespace talvik::test
