#pragma once

#include <QLocale>

namespace talvik::test {

// Makes `locale` Qt's default for the scope and puts back the previous
// default however the scope ends.
class ScopedQtLocale {
 public:
  explicit ScopedQtLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedQtLocale() { QLocale::setDefault(previous_); }
  ScopedQtLocale(const ScopedQtLocale&) = delete;
  ScopedQtLocale& operator=(const ScopedQtLocale&) = delete;

 private:
  QLocale previous_;
};

}  // namespace talvik::test
