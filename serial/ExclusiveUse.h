#pragma once

#include <string>

namespace talvik {

// The advisory lock every opener of serial ports in this program takes on
// the device it holds, without waiting. False when another opener holds it.
bool LockForExclusiveUse(int fd);
// Gives the lock up before the descriptor goes.
void EndExclusiveUse(int fd);

// Whether the device at `path` is a terminal that can be opened now and
// that nobody holds: the test whether a port is free.
bool SerialDeviceFree(const std::string& path);

}  // namespace talvik
