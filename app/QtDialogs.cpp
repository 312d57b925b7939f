#include "app/QtDialogs.h"

#include <QApplication>

namespace talvik {

namespace {

const QString kTitle = QStringLiteral("Talvik Time");

QMessageBox::StandardButton Show(QMessageBox::Icon icon, const std::string& text,
                                 QMessageBox::StandardButtons buttons) {
  const std::unique_ptr<QMessageBox> box =
      ProgramMessageBox(icon, text, buttons, QApplication::activeWindow());
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

}  // namespace

std::unique_ptr<QMessageBox> ProgramMessageBox(QMessageBox::Icon icon, const std::string& text,
                                               QMessageBox::StandardButtons buttons,
                                               QWidget* parent) {
  auto box =
      std::make_unique<QMessageBox>(icon, kTitle, QString::fromStdString(text), buttons, parent);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return box;
}

TDialogAnswer QtDialogs::WarningRetryCancel(const std::string& text) {
  const auto answer = Show(QMessageBox::Warning, text, QMessageBox::Retry | QMessageBox::Cancel);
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
