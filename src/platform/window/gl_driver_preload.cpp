/*
 * Finds Mesa's software driver and, when DISPLAY is set, dlopens it on its own thread so the later
 * GL context finds it already mapped. release joins that thread and drops this handle on the
 * library.
 */
#include "platform/window/gl_driver_preload.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/window/gl.hpp"

namespace vantori {

namespace {

constexpr const char* k_software_driver = "/swrast_dri.so";

bool readable(const std::string& path) {
  return access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::string gl_software_driver_path() {
  if (const char* paths = std::getenv("LIBGL_DRIVERS_PATH"); paths != nullptr && *paths != 0) {
    const std::string_view folders = paths;
    std::size_t at = 0;
    // With `<=`, the text after the last colon is tried too. For "a:b", "a" is tried, then "b",
    // then `at` reaches 4 and ends the loop. Empty segments, as in "a::b", are skipped.
    while (at <= folders.size()) {
      const std::size_t end = std::min(folders.find(':', at), folders.size());
      if (end > at) {
        std::string driver = std::string(folders.substr(at, end - at)) + k_software_driver;
        if (readable(driver)) return driver;
      }
      at = end + 1;
    }
    // Once LIBGL_DRIVERS_PATH is set, only its folders are tried; the folder beside the GL library
    // is not.
    return {};
  }
  Dl_info info{};
  // dladdr on glClear names the library that provides it; its folder's "dri" subfolder is checked.
  if (dladdr(reinterpret_cast<void*>(&glClear), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string library = info.dli_fname;
  const auto slash = library.rfind('/');
  if (slash == std::string::npos) return {};
  std::string driver = library.substr(0, slash) + "/dri" + k_software_driver;
  return readable(driver) ? driver : std::string{};
}

GlDriverPreload::GlDriverPreload() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) return;  // no window will open
  std::string driver = gl_software_driver_path();
  if (driver.empty()) return;
  try {
    // The thread owns its copy of the path. library_ is written only there and read in release
    // after the join.
    loader_ = std::thread([this, driver = std::move(driver)] {
      library_ = dlopen(driver.c_str(), RTLD_LAZY | RTLD_LOCAL);
    });
  } catch (const std::system_error&) {
    // no thread to spare: the context loads the driver itself
  }
}

GlDriverPreload::~GlDriverPreload() {
  release();
}

void GlDriverPreload::release() {
  if (loader_.joinable()) loader_.join();
  if (library_ != nullptr) dlclose(library_);
  library_ = nullptr;
}

}  // namespace vantori
