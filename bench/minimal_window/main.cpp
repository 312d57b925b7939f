// The yardsticks of the start-up figures: the least a Qt Widgets program does
// to show a window of the program's size (279 x 216), with nothing in it or,
// built with TALVIK_ONE_LINE_OF_TEXT, with one caption: the first text a
// window shows loads the fonts, which no window with words can skip.
#include <QApplication>
#include <QWidget>
#ifdef TALVIK_ONE_LINE_OF_TEXT
#include <QLabel>
#endif

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral(" Minimal window"));
  window.setFixedSize(279, 216);
#ifdef TALVIK_ONE_LINE_OF_TEXT
  auto* caption = new QLabel(QStringLiteral("Serveur :"), &window);
  caption->move(8, 8);
#endif
  window.show();
  return app.exec();
}
