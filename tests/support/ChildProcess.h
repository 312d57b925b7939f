#pragma once

#include <functional>

namespace talvik::test {

// Runs `body` in a forked child, whose identity and rights the test may
// change without touching its own, and waits for it. The child's exit
// status (`body`'s result, 0 to 255); -1 when it could not be started or
// did not end normally.
int ExitStatusInChild(const std::function<int()>& body);

// True when `check`, run in a forked child, returned true.
bool TrueInChild(const std::function<bool()>& check);

}  // namespace talvik::test
