#pragma once

namespace talvik {

// Whether the kernel holds the system clock for synchronised (a time
// service keeps it in step). Read only: asks, never adjusts.
bool KernelClockSynchronised();

}  // namespace talvik
