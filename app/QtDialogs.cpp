#include "app/QtDialogs.h"

#include <QApplication>
#include <QLabel>

namespace talvik {

namespace {

const QString kTitle = QStringLiteral("Talvik Time");

QMessageBox::StandardButton Show(QMessageBox::Icon icon, const std::string& text,
                                 QMessageBox::StandardButtons buttons,
                                 const std::string& detail = {}) {
  const std::unique_ptr<QMessageBox> box =
      ProgramMessageBox(icon, text, buttons, QApplication::activeWindow());
  if (!detail.empty()) {
    // The informative text: shown at once under the message, where the
    // user reads it and can select the command to copy it, and read with
    // the message by screen readers (it is a label of the box and its help
    // text). The detailed text would wait behind a button, in a text area a
    // screen reader reaches only when the user moves into it.
    box->setInformativeText(QString::fromStdString(detail));
    // setTextFormat leaves this label's own format to guess.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
      label->setTextFormat(Qt::PlainText);
  }
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

}  // namespace

std::unique_ptr<QMessageBox> ProgramMessageBox(QMessageBox::Icon icon, const std::string& text,
                                               QMessageBox::StandardButtons buttons,
                                               QWidget* parent) {
  auto box =
      std::make_unique<QMessageBox>(icon, kTitle, QString::fromStdString(text), buttons, parent);
  // Texts that come from the system (device paths, other programs' names)
  // are shown as they are, never read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return box;
}

TDialogAnswer QtDialogs::WarningRetryCancel(const std::string& text, const std::string& detail) {
  const auto answer =
      Show(QMessageBox::Warning, text, QMessageBox::Retry | QMessageBox::Cancel, detail);
  return answer == QMessageBox::Retry ? TDialogAnswer::Retry : TDialogAnswer::Cancel;
}

void QtDialogs::Error(const std::string& text) {
  Show(QMessageBox::Critical, text, QMessageBox::Ok);
}

void QtDialogs::ErrorClose(const std::string& text) {
  Show(QMessageBox::Critical, text, QMessageBox::Close);
}

void QtDialogs::Warning(const std::string& text) {
  Show(QMessageBox::Warning, text, QMessageBox::Ok);
}

}  // namespace talvik
