/*
 * Runs the launcher as a child process with DISPLAY, WAYLAND_DISPLAY and VANTORI_SHOT removed. It
 * expects exit status 1, nothing on stdout, and one non-empty "Error: " message ending in a
 * newline on stderr.
 */
#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace vantori {
namespace {

TEST(LauncherProcess, WithoutADisplayItReportsTheErrorAndExitsWithOne) {
  const auto result = test::run_child({VANTORI_LAUNCHER_PATH}, {{"DISPLAY", std::nullopt},
                                                                {"WAYLAND_DISPLAY", std::nullopt},
                                                                {"VANTORI_SHOT", std::nullopt}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
  EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
  EXPECT_GT(result.err.size(), std::string("Error: \n").size());
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace vantori
