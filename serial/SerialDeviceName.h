#pragma once

#include <string>

#include "serial/SerialDeviceTable.h"

namespace talvik {

// The name a serial device gives itself, followed by its path in
// parentheses: "u-blox 7 - GPS/GNSS Receiver (/dev/ttyACM0)".
//   - A USB device: udev's model name (ID_MODEL_FROM_DATABASE, else
//     ID_MODEL with "_" read as blanks) from the table's udev database, else
//     the USB device's own `manufacturer` and `product` strings.
//   - Any other device: the name of the driver that serves it.
// Without any of these, the path alone: "(/dev/rfcomm0)". A device whose
// sysfs entry has gone (unplugged meanwhile) has an empty name.
//
// A value that exists but cannot be read as text (a read error, or a NUL
// byte in it) raises EPlatformError "Type de données incorrect pour '%s'"
// with the file's name (`dev`, `manufacturer`, `product`, or udev's record
// such as `c188:0`) in place of %s. A missing value is no error: the next
// source is tried.
std::string SerialDeviceFriendlyName(const TSerialDeviceTable& table, const TSerialDevice& device);

}  // namespace talvik
