#pragma once

#include <string>
#include <vector>

namespace talvik {

// A process that holds a device open.
struct TDeviceHolder {
  int Pid = 0;
  // Its command name as the kernel keeps it (at most 15 bytes), with any
  // byte that is not printable ASCII shown as "?".
  std::string Name;
};

// The processes other than this one that hold the device at `path` open, in
// process-number order, as far as `procRoot` (the proc file system) lets
// this process see: one whose descriptors it may not read is not found.
// Only names are read, never a file through a descriptor, so a stalled file
// system behind another process's descriptor cannot stall the caller.
// Empty when `path` cannot be resolved.
std::vector<TDeviceHolder> DeviceHolders(const std::string& path,
                                         const std::string& procRoot = "/proc");

}  // namespace talvik
