#pragma once

#include <functional>

class QLabel;
class QTabWidget;

namespace talvik {

// Tells the labels that keep the size the form gives them.
using TKeepsItsSize = std::function<bool(const QLabel*)>;

// Sizes every caption of each page of `pages` to its text, but for those
// that keep their size, when that page is first shown: Qt lays a caption's
// text out several times to size it, work that a page nobody has looked at
// yet need not cost the window's opening. A page is shown before it is
// painted, so no caption is ever seen at the form's size.
void FitCaptionsWhenShown(QTabWidget* pages, TKeepsItsSize keepsItsSize);

}  // namespace talvik
