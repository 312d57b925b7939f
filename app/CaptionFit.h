#pragma once

#include <QString>

class QLabel;

namespace talvik {

// Shows `text` in `label` within `room` pixels of width (its margins
// included), so that it never paints over a neighbour: whole in the label's
// font when it fits; else whole in the least condensed form of that font
// that fits; else, in the most condensed form, cut at its end with an
// ellipsis, the whole text then being the label's tool tip and accessible
// name. The label's size is left to the caller.
void ShowFitted(QLabel* label, const QString& text, int room);

}  // namespace talvik
