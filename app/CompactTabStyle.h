#pragma once

#include <QProxyStyle>

namespace talvik {

// The look of the page control's tabs with the narrow margins of the
// classic desktop tabs the window was laid out for: the three captions then
// fit side by side in the standard look too, without scroll arrows.
class TCompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

}  // namespace talvik
