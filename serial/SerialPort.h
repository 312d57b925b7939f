#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvik {

// An open serial port, used by one link: the user-interface thread
// configures, writes, purges, counts and closes; the reader thread reads,
// asks whether the line has gone away, and changes the line's speed while it
// searches for the receiver's own. Closing happens only after the reader has
// ended.
class ISerialPort {
 public:
  virtual ~ISerialPort() = default;

  // Raw 8 data bits, no parity, one stop bit at `baud`, no flow control,
  // DTR and RTS off, reads of at most about 100 ms. False when the speed is
  // not one the line knows or the driver refuses a setting.
  virtual bool Configure(std::uint32_t baud) = 0;
  // Discards what waits in both directions.
  virtual bool Purge() = 0;
  // Up to `size` bytes; returns within about 100 ms. The count read, 0 when
  // nothing came, -1 when the read failed.
  virtual std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) = 0;
  // Writes `size` bytes in one write, waiting at most `timeoutMs` for room.
  // The count written, -1 on failure or time-out.
  virtual std::ptrdiff_t Write(const std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
  // Bytes waiting in the driver's receive / transmit queue; -1 when the
  // driver does not tell.
  virtual std::int32_t InQueue() = 0;
  virtual std::int32_t OutQueue() = 0;
  // True when the device has gone away (far side of a pseudo-terminal
  // closed, USB adapter unplugged): reads then return at once, forever.
  virtual bool HungUp() = 0;
  // Releases the device; the result is whether the system accepted the
  // close. Called once.
  virtual bool Close() = 0;
};

// Why a serial device could not be opened, from the system's error.
enum class TSerialOpenFailure {
  None,
  Gone,          // no such device, or no longer (unplugged, far side closed)
  NoPermission,  // the account may not open it
  InUse,         // held by another opener
  NotATerminal,  // the path names something that is no serial device
  Other,         // any other refusal: the error number tells
};

// The failure an open() error number stands for; the error of an advisory
// lock already taken (EWOULDBLOCK) counts as in use.
TSerialOpenFailure SerialOpenFailureOf(int errorNumber);

// An opening and, when it failed, why.
struct TSerialOpening {
  std::unique_ptr<ISerialPort> Port;  // null when it failed
  TSerialOpenFailure Failure = TSerialOpenFailure::None;
  int Errno = 0;  // the system's error number behind the failure
};

// Opens a serial device by path for reading and writing, held exclusively,
// never created. Without a port when it does not exist, is not a terminal,
// is held by another opener or is refused: Failure and Errno say which.
TSerialOpening TryOpenSerialPort(const std::string& path);

// The same when the reason does not matter: null on failure.
std::unique_ptr<ISerialPort> OpenSerialPort(const std::string& path);

}  // namespace talvik
