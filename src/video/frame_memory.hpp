// How the process's allocator keeps the memory of video frames. Any thread; changes the C
// library's process-wide allocator settings, so it is called once when the video thread starts.
#pragma once

namespace vantori {

// Every frame allocates about 7.5 MB (the picture and the blur's scratch) and the window frees
// earlier frames on its own thread. With glibc's adaptive thresholds that memory goes back to
// the system and is faulted in again for every frame, which costs more than decoding the frame
// (tens of milliseconds on virtual machines). Fixed thresholds keep it in the heap for reuse.
// Does nothing with other C libraries.
void keep_frame_memory_in_heap();

}  // namespace vantori
