#pragma once

#include <string>
#include <vector>

#include "serial/DeviceAccess.h"
#include "serial/DeviceHolders.h"
#include "serial/SerialPort.h"

namespace talvik {

// Why a port could not be opened, with what the system tells about it.
struct TPortUnavailability {
  TSerialOpenFailure Failure = TSerialOpenFailure::Other;
  int Errno = 0;
  // The device behind the port; empty when the device table no longer
  // knows the port (its device was unplugged since the list was read).
  std::string DevicePath;
  // For a refusal: the node's group and where this account stands with it.
  TDeviceAccess Access;
  // For a port in use: the other processes that hold it, when visible.
  std::vector<TDeviceHolder> Holders;
};

// The facts for a failed opening of `devicePath` (empty: the table knows no
// such port). Reads the account database for a refusal, and the proc file
// system for a port in use: only after a failure, never on the way to a
// successful opening.
TPortUnavailability ExplainUnavailable(const TSerialOpening& opening,
                                       const std::string& devicePath);

// The cause and the remedy in French, for the warning that the port is
// unavailable, in lines separated by LF.
std::string UnavailableDetail(const TPortUnavailability& why);

}  // namespace talvik
