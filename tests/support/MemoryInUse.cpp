#include "support/MemoryInUse.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TALVIK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TALVIK_SANITIZED 1
#endif
#endif

#ifdef TALVIK_SANITIZED
// The sanitizers' own allocator statistics (in sanitizer/allocator_interface.h,
// which GCC does not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace talvik::test {

MemoryInUse MeasureMemoryInUse() {
  MemoryInUse m;
#ifdef TALVIK_SANITIZED
  // The sanitizer's allocator replaces malloc: ask it.
  m.HeapBytes = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  m.HeapBytes = info.uordblks + info.hblkhd;
  // statm: total and resident size, in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t totalPages = 0;
  std::size_t residentPages = 0;
  if (statm >> totalPages >> residentPages) {
    m.ResidentBytes = residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  }
#endif
  return m;
}

}  // namespace talvik::test
