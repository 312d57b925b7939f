#pragma once

#include <functional>
#include <locale>
#include <optional>
#include <string>

namespace talvik::test {

// Switches the process's C locale (every category) and the C++ global locale
// to `name` for the scope, and puts back what they were however the scope
// ends, a failed assertion included. When the locale is not installed
// nothing changes and Active() is false.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_ = false;
  std::string previousC_;
  std::optional<std::locale> previousCpp_;
};

// Sets the environment variable `name` to `value` (unsets it for nullopt)
// for the scope, then puts back its previous value or absence. `changed`
// runs after each change, e.g. tzset() for TZ.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value,
            std::function<void()> changed = nullptr);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void Put(const std::string& name, const std::optional<std::string>& value);

  std::string name_;
  std::optional<std::string> previous_;
  std::function<void()> changed_;
};

}  // namespace talvik::test
