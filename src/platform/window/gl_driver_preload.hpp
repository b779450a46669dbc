#pragma once

#include <string>
#include <thread>

namespace vantori {

// Loads the system's OpenGL driver library on a thread of its own while GLFW starts: mapping and
// relocating it (with the code generator a software driver brings) is most of the cost of the
// first GL context, and it can run beside GLFW's connection to the display. The context then
// finds the library loaded. When no such library is found, it does nothing.
//
// Mesa's drivers are one library under several names, one per device; the software one is in
// every installation. Drivers of other vendors are left to the context to load.
class GlDriverPreload {
 public:
  GlDriverPreload();
  ~GlDriverPreload();
  GlDriverPreload(const GlDriverPreload&) = delete;
  GlDriverPreload& operator=(const GlDriverPreload&) = delete;

  // Waits for the load and drops this hold on the library; call once the context exists (the
  // driver then holds it itself, or it was not the one used and goes).
  void release();

 private:
  void* library_ = nullptr;
  std::thread loader_;
};

// Mesa's software driver as Mesa finds it: in the folders of LIBGL_DRIVERS_PATH (separated by
// ':') in order when it is set, else in "dri" beside the GL library; empty when there is none.
[[nodiscard]] std::string gl_software_driver_path();

}  // namespace vantori
