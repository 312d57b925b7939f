#pragma once

#include <memory>

#include "serial/SerialDeviceTable.h"

namespace talvik {

// Tells when the machine's serial devices may have changed: a device node
// that appears or goes, or udev's record of a device written or removed.
// The caller waits for its descriptor to become readable (on its event
// loop), then takes what came; it lists the ports again when that says so.
class ISerialDeviceWatch {
 public:
  virtual ~ISerialDeviceWatch() = default;
  // Readable while changes wait to be taken.
  virtual int Descriptor() const = 0;
  // Takes every change waiting, without blocking. True when one of them may
  // concern a serial device.
  virtual bool TakeChanges() = 0;
};

// Watches the table's device directory and udev database with inotify.
// sysfs sends no such events; a device's node is made after its sysfs entry
// and removed before it, so a listing a moment after the node's event sees
// the device as the node does. A folder that does not exist is not watched
// (a machine without udev). Null when the system gives no inotify instance
// (the per-user limit reached): the ports are then read only when the list
// is opened.
std::unique_ptr<ISerialDeviceWatch> WatchSerialDevices(const TSerialDeviceTable& table);

}  // namespace talvik
