// How the process's allocator keeps large blocks. Any thread; changes the C library's
// process-wide allocator settings, so it is called where large blocks start to come: when the
// window starts (the GL driver's texture storage) and when the video thread starts.
#pragma once

namespace vantori {

// glibc maps blocks above a threshold afresh and unmaps them when freed, and gives the top of
// the heap back to the system past another; it raises both by itself only after its first free of
// a large mapped block. Memory that goes back is faulted in again the next time, which costs more
// than what is done with it (tens of milliseconds per video frame of about 7.5 MB on virtual
// machines, the picture and the blur's scratch, freed by the window on its own thread). Fixed at
// the heights glibc would reach, 32 MiB and twice that, large blocks stay in the heap for reuse.
// Does nothing with other C libraries.
void keep_large_blocks_in_heap();

// The largest block that keep_large_blocks_in_heap still leaves to the heap.
inline constexpr int k_heap_mmap_threshold = 32 << 20;

}  // namespace vantori
