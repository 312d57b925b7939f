#include "app/Keyboard.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

namespace talvik {

namespace {

// Shows the page `step` places away from the current one (+1 the next, -1
// the previous), going round and passing over disabled pages, as the tab
// bar's own arrows do.
void TurnPage(QTabWidget* pages, int step) {
  const int count = pages->count();
  int index = pages->currentIndex();
  for (int tried = 0; tried < count; ++tried) {
    index = (index + step + count) % count;
    if (pages->isTabEnabled(index)) {
      pages->setCurrentIndex(index);
      return;
    }
  }
}

void AddPageKey(QTabWidget* pages, const QKeySequence& keys, int step) {
  // A shortcut of the window is tried before the control with the focus
  // sees the key.
  auto* shortcut = new QShortcut(keys, pages);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, pages, [pages, step] { TurnPage(pages, step); });
}

}  // namespace

void SetUpPageKeys(QTabWidget* pages) {
  AddPageKey(pages, QKeySequence(Qt::CTRL | Qt::Key_Tab), +1);
  AddPageKey(pages, QKeySequence(Qt::CTRL | Qt::Key_PageDown), +1);
  // X11 reports Shift+Tab as the back-tab key; other desktops as Tab.
  AddPageKey(pages, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
  AddPageKey(pages, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
  AddPageKey(pages, QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}

}  // namespace talvik
