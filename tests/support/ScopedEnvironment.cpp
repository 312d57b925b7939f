#include "support/ScopedEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <stdexcept>

namespace talvik::test {

ScopedLocale::ScopedLocale(const char* name) {
  previousC_ = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, name) == nullptr) return;
  try {
    previousCpp_ = std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
    // The C library knows the locale but the C++ library does not.
    std::setlocale(LC_ALL, previousC_.c_str());
    return;
  }
  active_ = true;
}

ScopedLocale::~ScopedLocale() {
  if (!active_) return;
  // Setting the global C++ locale also sets the C locale when the new one
  // has a name; the C locale's own previous settings go back last.
  std::locale::global(*previousCpp_);
  std::setlocale(LC_ALL, previousC_.c_str());
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value,
                     std::function<void()> changed)
    : name_(std::move(name)), changed_(std::move(changed)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  Put(name_, value);
  if (changed_) changed_();
}

ScopedEnv::~ScopedEnv() {
  Put(name_, previous_);
  if (changed_) changed_();
}

void ScopedEnv::Put(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

}  // namespace talvik::test
