#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace talvik {

// One property as the bus carried it: its type's signature ("b" for a
// boolean), and its value when it is a boolean.
struct TBusProperty {
  std::string Signature;
  bool Boolean = false;
};

using TBusProperties = std::map<std::string, TBusProperty>;

// What the bytes a bus sent after the authentication say of the answer to
// the call numbered `serial`, read without a socket: messages in either
// byte order, those that are not the answer passed over.
struct TBusAnswer {
  enum class TState {
    Incomplete,  // no answer yet: more bytes are needed
    Refused,     // an error, or a message that breaks the wire format
    Answered,    // GetAll's answer, its a{sv} whole and sound
  };
  TState State = TState::Incomplete;
  // Incomplete: how many of the first bytes were whole messages passed
  // over, which the next reading need not see again.
  std::size_t Passed = 0;
  TBusProperties Properties;  // when answered
};
TBusAnswer BusAnswerIn(std::string_view received, std::uint32_t serial);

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
