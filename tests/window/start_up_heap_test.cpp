#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/heap/start_up_heap.hpp"

namespace vantori {
namespace {

// How many pages of [data, data + bytes) have no memory behind them yet.
std::size_t pages_not_resident(const void* data, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(data) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
  std::vector<unsigned char> resident((end - first + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) {
    ADD_FAILURE() << "mincore failed";
    return resident.size();
  }
  std::size_t missing = 0;
  for (unsigned char r : resident) missing += (r & 1) == 0;
  return missing;
}

// The driver's texture storage is one large allocation per picture, made on the GUI thread.
TEST(StartUpHeap, LargeAllocationsAfterTheReleaseFindTheirPagesAlreadyThere) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizers and other C libraries bring allocators of their own";
#else
  constexpr std::size_t k_picture = 1672u * 941u * 4u;  // the background still in RGBA
  StartUpHeap heap(std::size_t{30} << 20);
  heap.release();
  void* still = std::malloc(k_picture);
  void* blurred = std::malloc(k_picture);
  ASSERT_NE(still, nullptr);
  ASSERT_NE(blurred, nullptr);
  EXPECT_EQ(pages_not_resident(still, k_picture), 0u);
  EXPECT_EQ(pages_not_resident(blurred, k_picture), 0u);
  std::free(blurred);
  std::free(still);
#endif
}

// After the first frame the pages nobody took go back to the system.
TEST(StartUpHeap, WhatNobodyTookGoesBackOnceReturned) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizers and other C libraries bring allocators of their own";
#else
  constexpr std::size_t k_block = std::size_t{16} << 20;
  {
    StartUpHeap heap(std::size_t{30} << 20);
    heap.release();
    heap.return_unused();
  }  // waits for the return
  void* later = std::malloc(k_block);
  ASSERT_NE(later, nullptr);
  EXPECT_GT(pages_not_resident(later, k_block), k_block / 4096 / 2);
  std::free(later);
#endif
}

}  // namespace
}  // namespace vantori
