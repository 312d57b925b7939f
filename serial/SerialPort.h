#pragma once

namespace talvik {

// An open serial port. The termios layer fills this in.
class ISerialPort {
 public:
  virtual ~ISerialPort() = default;
};

}  // namespace talvik
