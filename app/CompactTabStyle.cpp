#include "app/CompactTabStyle.h"

namespace talvik {

namespace {
// Space left and right of a tab's caption, together.
constexpr int kTabHorizontalSpace = 10;
}  // namespace

int TCompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
  if (metric == PM_TabBarTabHSpace) return kTabHorizontalSpace;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace talvik
