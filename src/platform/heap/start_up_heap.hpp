#pragma once

#include <cstddef>
#include <thread>

namespace vantori {

// Heap memory whose pages are touched on a thread of its own while the window starts, then
// handed back to the heap of the thread that made it. Under a software GL driver the GUI
// thread's first textures and shader compilations spend most of their time taking fresh pages
// from the kernel; a block already touched turns those first touches into plain writes.
//
// Make it on the GUI thread (each thread allocates from a heap of its own) before the window,
// release it just before the first GL work, and once the first frame is shown let it return
// what nobody took, with the rest of the start-up's freed memory.
class StartUpHeap {
 public:
  explicit StartUpHeap(std::size_t bytes);
  ~StartUpHeap();
  StartUpHeap(const StartUpHeap&) = delete;
  StartUpHeap& operator=(const StartUpHeap&) = delete;

  // Waits for the touching thread and frees the block; the caller's next allocations reuse it.
  void release();

  // Gives the heaps' free pages back to the system, on a thread of its own (it takes a few
  // milliseconds); only the first call after a reservation does anything.
  void return_unused();

 private:
  void* block_ = nullptr;
  std::thread toucher_;
  std::thread returner_;
  bool return_due_ = false;  // a block was reserved and its leftovers are not yet returned
};

}  // namespace vantori
