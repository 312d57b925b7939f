#include "common/PollUntil.h"

#include <cerrno>

namespace talvik {

int PollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Rounded up: a wait never ends a fraction of a millisecond early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    const int ready = ::poll(fds, count, static_cast<int>(left.count()));
    if (ready > 0) return ready;
    if (ready < 0 && errno != EINTR) return -1;
  }
}

}  // namespace talvik
