#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace talvik {

// Base of the errors that travel as exceptions: the platform's refusals and
// bad numbers. Our own operations report failure by their result instead.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not a valid number, date or time.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Name resolution or a socket call failed; `Code` is the system's number.
class ESocketError : public Exception {
 public:
  ESocketError(int code, std::string_view description);
  int Code() const { return code_; }

 private:
  int code_;
};

// Any other refusal of the platform (time zone, device table, routing table).
class EPlatformError : public Exception {
 public:
  using Exception::Exception;
};

// `pattern` with its first "%s" replaced by `arg`.
std::string FormatText(std::string_view pattern, std::string_view arg);

}  // namespace talvik
