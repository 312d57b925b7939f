#pragma once

#include <termios.h>

#include <optional>

#include "serial/SerialPort.h"

namespace talvik {

// The termios speed constant of a line speed in baud; none for a speed the
// driver interface has no constant for (0 included: B0 means hang up).
std::optional<speed_t> BaudToSpeed(std::uint32_t baud);

// A serial port over a POSIX terminal descriptor.
//
// Windows lets a program size the driver's receive and transmit queues; Linux
// has no counterpart (the tty layer's buffers are fixed), so there is no such
// setting here.
class TTermiosPort final : public ISerialPort {
 public:
  // Takes ownership of an open, locked terminal descriptor; with
  // `clearExclusiveOnClose`, the terminal's exclusive flag was set for this
  // opening and is cleared before the descriptor is closed.
  TTermiosPort(int fd, bool clearExclusiveOnClose);
  ~TTermiosPort() override;
  TTermiosPort(const TTermiosPort&) = delete;
  TTermiosPort& operator=(const TTermiosPort&) = delete;

  bool Configure(std::uint32_t baud) override;
  bool Purge() override;
  std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override;
  std::ptrdiff_t Write(const std::uint8_t* buffer, std::size_t size, int timeoutMs) override;
  std::int32_t InQueue() override;
  std::int32_t OutQueue() override;
  bool HungUp() override;
  bool Close() override;

 private:
  std::int32_t QueueCount(unsigned long request);

  int fd_;
  bool clearExclusive_;
};

}  // namespace talvik
