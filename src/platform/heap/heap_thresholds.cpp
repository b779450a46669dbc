#include "platform/heap/heap_thresholds.hpp"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantori {

void keep_large_blocks_in_heap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, k_heap_mmap_threshold);      // from the heap, not from fresh mappings
  mallopt(M_TRIM_THRESHOLD, 2 * k_heap_mmap_threshold);  // freed blocks stay for the next ones
#endif
}

}  // namespace vantori
