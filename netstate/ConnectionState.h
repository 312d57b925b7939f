#pragma once

namespace talvik {

// Whether the system reports a connection to the Internet. It asks the
// system's own state and never probes a host. Tests put a fake in its place.
class IConnectionState {
 public:
  virtual ~IConnectionState() = default;

  // True when connected. Raises EPlatformError when the system's state
  // cannot be read at all.
  virtual bool Connected() const = 0;
};

}  // namespace talvik
