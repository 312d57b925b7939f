#include "app/PageCaptions.h"

#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <utility>

namespace talvik {

namespace {

void FitCaptions(QWidget* page, const TKeepsItsSize& keepsItsSize) {
  for (QLabel* label : page->findChildren<QLabel*>()) {
    if (!keepsItsSize(label)) label->adjustSize();
  }
}

// Watches one page until it is first shown, sizes its captions then and
// goes.
class TFitOnFirstShow : public QObject {
 public:
  TFitOnFirstShow(QWidget* page, TKeepsItsSize keepsItsSize)
      : QObject(page), page_(page), keepsItsSize_(std::move(keepsItsSize)) {
    page->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == page_ && event->type() == QEvent::Show) {
      page_->removeEventFilter(this);
      FitCaptions(page_, keepsItsSize_);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* page_;
  TKeepsItsSize keepsItsSize_;
};

}  // namespace

void FitCaptionsWhenShown(QTabWidget* pages, TKeepsItsSize keepsItsSize) {
  for (int i = 0; i < pages->count(); ++i) {
    QWidget* page = pages->widget(i);
    if (page->isVisible()) {
      FitCaptions(page, keepsItsSize);
    } else {
      new TFitOnFirstShow(page, keepsItsSize);
    }
  }
}

}  // namespace talvik
