/*
 * Tests gl_software_driver_path, which gives the full path of swrast_dri.so or an empty string.
 * With LIBGL_DRIVERS_PATH set, it searches that variable's colon-separated folders in order. When
 * the variable is unset, it looks beside the GL library. DriversPath sets or clears the variable
 * for one case and restores it on destruction, so no case affects the next or other tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/gl_driver_preload.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;

// Sets LIBGL_DRIVERS_PATH for one test and puts back what was there.
class DriversPath {
 public:
  explicit DriversPath(const std::optional<std::string>& value) {
    // The old value is copied into a string because a later setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("LIBGL_DRIVERS_PATH")) old_ = old;
    if (value) {
      setenv("LIBGL_DRIVERS_PATH", value->c_str(), 1);
    } else {
      unsetenv("LIBGL_DRIVERS_PATH");
    }
  }
  ~DriversPath() {
    if (old_) {
      setenv("LIBGL_DRIVERS_PATH", old_->c_str(), 1);
    } else {
      unsetenv("LIBGL_DRIVERS_PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(GlSoftwareDriverPath, FollowsTheDriverFoldersInOrder) {
  // The process id keeps concurrent runs apart, and remove_all clears whatever an earlier run left
  // behind.
  const fs::path root = fs::temp_directory_path() / ("vantori-drivers-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(root / folder);
  std::ofstream(root / "b" / "swrast_dri.so") << "driver";
  std::ofstream(root / "c" / "swrast_dri.so") << "driver";
  std::ofstream(root / "a" / "radeonsi_dri.so") << "another driver";
  const std::string a = (root / "a").string(), b = (root / "b").string(), c = (root / "c").string();

  struct Case {
    std::string folders;
    std::string expected;
  };
  // Empty entries, as in ":b:", are skipped. A folder that holds only another device's driver
  // yields an empty result.
  const std::vector<Case> cases = {
      {b, b + "/swrast_dri.so"},
      {a + ":" + b, b + "/swrast_dri.so"},  // a has only another device's driver
      {c + ":" + b, c + "/swrast_dri.so"},  // the first folder that has it
      {":" + b + ":", b + "/swrast_dri.so"},
      {a, ""},
      {(root / "missing").string() + ":" + a, ""},  // set: the GL library's folder is not asked
  };
  for (const Case& c : cases) {
    // It is declared inside the loop so that each case's destructor restores the variable before
    // the next case sets it.
    DriversPath path(c.folders);
    EXPECT_EQ(gl_software_driver_path(), c.expected) << "LIBGL_DRIVERS_PATH=" << c.folders;
  }
  fs::remove_all(root);
}

TEST(GlSoftwareDriverPath, BesideTheGlLibraryWhenNoFoldersAreSet) {
  DriversPath path(std::nullopt);
  const std::string driver = gl_software_driver_path();
  if (driver.empty()) GTEST_SKIP() << "no Mesa software driver installed";
  EXPECT_TRUE(driver.ends_with("/dri/swrast_dri.so")) << driver;
  EXPECT_TRUE(fs::is_regular_file(driver)) << driver;
}

}  // namespace
}  // namespace vantori
