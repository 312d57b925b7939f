#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace talvik {

// One property as the bus carried it: its type's signature ("b" for a
// boolean), and its value when it is a boolean.
struct TBusProperty {
  std::string Signature;
  bool Boolean = false;
};

using TBusProperties = std::map<std::string, TBusProperty>;

// All the properties of `interface` of the object `path` of the bus name
// `service` (org.freedesktop.DBus.Properties.GetAll), asked on a connection
// of its own to the bus at `address` (a local socket: "unix:path=" or
// "unix:abstract="), every step of it, the connection's included, over
// before `deadline`. The D-Bus library waits for a stuck daemon without any
// limit; here the exchange is spoken directly, and a step that does not end
// in time ends the question. No answer (another kind of address, no bus, an
// error, a message that breaks the wire format, or the deadline): none.
std::optional<TBusProperties> AskAllProperties(const std::string& address,
                                               const std::string& service, const std::string& path,
                                               const std::string& interface,
                                               std::chrono::steady_clock::time_point deadline);

}  // namespace talvik
