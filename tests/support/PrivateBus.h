#pragma once

#include <sys/types.h>

#include <string>

#include "support/ScratchDir.h"

namespace talvik::test {

// A D-Bus message bus of the test's own: a dbus-daemon listening on a socket
// in a scratch folder, which starts the services described to it on their
// first question, as the system bus starts systemd's. Point
// DBUS_SYSTEM_BUS_ADDRESS at Address() to make it the system bus. The
// daemon ends with the object, and the services it started with it.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Before Start: the bus starts `command` (an absolute path, then its
  // arguments, separated by blanks) when a question comes to `name`.
  void AddService(const std::string& name, const std::string& command);
  // Starts the daemon; false when it could not (Error says why).
  bool Start();

  const std::string& Address() const { return address_; }
  const std::string& Error() const { return error_; }

  // Where the daemon is found.
  static constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

 private:
  ScratchDir dir_;
  std::string address_;
  std::string error_;
  pid_t daemon_ = -1;
};

}  // namespace talvik::test
