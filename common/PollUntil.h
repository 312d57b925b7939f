#pragma once

#include <poll.h>

#include <chrono>

namespace talvik {

// poll() on `fds` until one of them is ready or `deadline` passes; a wait a
// signal interrupts goes on with the time left. The count of ready
// descriptors, 0 once the deadline has passed, -1 with errno on an error.
int PollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline);

}  // namespace talvik
