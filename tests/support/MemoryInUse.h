#pragma once

#include <cstddef>
#include <optional>

namespace talvik::test {

// What this process holds in memory at one moment.
struct MemoryInUse {
  // Bytes handed out by the allocator and not yet freed.
  std::size_t HeapBytes = 0;
  // Resident pages, in bytes; not told under a sanitizer, whose quarantine
  // and shadow memory grow on their own.
  std::optional<std::size_t> ResidentBytes;
};

MemoryInUse MeasureMemoryInUse();

}  // namespace talvik::test
