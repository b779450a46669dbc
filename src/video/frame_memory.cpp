#include "video/frame_memory.hpp"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantori {

void keep_frame_memory_in_heap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // frames come from the heap, not from fresh mappings
  mallopt(M_TRIM_THRESHOLD, 64 << 20);  // freed frames stay for the next ones
#endif
}

}  // namespace vantori
