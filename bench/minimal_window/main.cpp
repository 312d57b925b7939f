// The yardstick of the start-up figures: the least a Qt Widgets program does
// to show a window of the program's size (279 x 216), with nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral(" Minimal window"));
  window.setFixedSize(279, 216);
  window.show();
  return app.exec();
}
