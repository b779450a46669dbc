#include "platform/heap/start_up_heap.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/heap/heap_thresholds.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantori {

namespace {

#if defined(__GLIBC__)
// Below the threshold, with room for the allocator's own bookkeeping.
constexpr std::size_t k_largest_block = k_heap_mmap_threshold - (std::size_t{1} << 20);

// Pages populated per call. The kernel holds the process's memory map for the whole call, and
// every other thread's page faults and mappings wait behind it: the GL driver being loaded
// beside it, the threads being started. Large pages' worth at a time lets them in between.
constexpr std::uintptr_t k_populate_step = std::uintptr_t{2} << 20;

// Gives the block's pages real memory: in large pages where the kernel has them for the asking,
// a few calls where it can populate a range, else one write per page.
void touch(unsigned char* block, std::size_t bytes) {
  const long page_size = sysconf(_SC_PAGESIZE);
  const auto page = static_cast<std::uintptr_t>(page_size > 0 ? page_size : 4096);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  auto first = (start + page - 1) / page * page;
  const auto end = (start + bytes) / page * page;
  if (end > first) {
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // a hint only
#endif
#if defined(MADV_POPULATE_WRITE)
    while (first < end) {
      const auto step = std::min(k_populate_step, end - first);
      if (madvise(reinterpret_cast<void*>(first), step, MADV_POPULATE_WRITE) != 0) break;
      first += step;
    }
    if (first >= end) return;
#endif
  }
  volatile unsigned char* bytes_of = block;
  for (std::uintptr_t at = first > start ? first - start : 0; at < bytes; at += page)
    bytes_of[at] = 0;
}
#endif

}  // namespace

StartUpHeap::StartUpHeap(std::size_t bytes) {
#if defined(__GLIBC__)
  if (bytes == 0 || bytes > k_largest_block) return;
  // The driver's texture storage then comes from the heap, where the released block waits.
  keep_large_blocks_in_heap();
  block_ = std::malloc(bytes);
  if (block_ == nullptr) return;
  return_due_ = true;
  try {
    toucher_ = std::thread(touch, static_cast<unsigned char*>(block_), bytes);
  } catch (const std::system_error&) {
    release();  // no thread to spare: the driver takes its pages as before
  }
#else
  (void)bytes;  // other allocators keep freed memory by rules of their own
#endif
}

StartUpHeap::~StartUpHeap() {
  release();
  if (returner_.joinable()) returner_.join();
}

void StartUpHeap::release() {
  if (toucher_.joinable()) toucher_.join();
  std::free(block_);
  block_ = nullptr;
}

void StartUpHeap::return_unused() {
  if (!std::exchange(return_due_, false)) return;
  release();
#if defined(__GLIBC__)
  try {
    returner_ = std::thread([] { malloc_trim(0); });
  } catch (const std::system_error&) {
    // no thread to spare: the memory stays in the heap for later allocations
  }
#endif
}

}  // namespace vantori
