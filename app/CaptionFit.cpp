#include "app/CaptionFit.h"

#include <QFontMetrics>
#include <QLabel>

namespace talvik {

namespace {

// Widths tried, from the font's own to the narrowest still easy to read.
constexpr int kStretches[] = {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed};

// What the label adds around its text.
int Margins(const QLabel* label) {
  const QMargins m = label->contentsMargins();
  return m.left() + m.right() + 2 * label->margin();
}

int TextWidth(const QFont& font, const QString& text) {
  return QFontMetrics(font).horizontalAdvance(text);
}

void SetStretch(QLabel* label, int stretch) {
  if (label->font().stretch() == stretch) return;
  QFont font = label->font();
  font.setStretch(stretch);
  label->setFont(font);
}

}  // namespace

void ShowFitted(QLabel* label, const QString& text, int room) {
  const int width = room - Margins(label);
  QFont font = label->font();
  for (int stretch : kStretches) {
    font.setStretch(stretch);
    if (TextWidth(font, text) <= width) {
      SetStretch(label, stretch);
      label->setText(text);
      // Only a cut text has them; clearing costs an event each time.
      if (!label->toolTip().isEmpty()) label->setToolTip(QString());
      if (!label->accessibleName().isEmpty()) label->setAccessibleName(QString());
      return;
    }
  }
  SetStretch(label, kStretches[std::size(kStretches) - 1]);
  label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, width));
  label->setToolTip(text);
  label->setAccessibleName(text);
}

}  // namespace talvik
