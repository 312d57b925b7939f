#pragma once

namespace talvik::test {

// The clock helper (set-clock) built beside the tests, by its absolute path.
extern const char* const kSetClockPath;

}  // namespace talvik::test
