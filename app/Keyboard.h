#pragma once

class QTabWidget;

namespace talvik {

// Turns the pages of `pages` from any control of its window: Ctrl+Tab and
// Ctrl+Page Down show the next page, Ctrl+Shift+Tab and Ctrl+Page Up the
// previous one, going round past the last and the first. These keys win
// over a control's own use of them (a list box would take Ctrl+Page Down as
// Page Down, and pick another entry); while a list is open, they are the
// list's.
void SetUpPageKeys(QTabWidget* pages);

}  // namespace talvik
