/*
 * Checks that has_autoplay_flag turns autoplay on only when an argument matches --autoplay byte
 * for byte, at any position including the program path, and that is_autoplay_flag compares the
 * whole view it is given.
 */
#include <gtest/gtest.h>

#include <vector>

#include "main/launcher_main.hpp"

namespace vantori {
namespace {

struct FlagCase {
  std::vector<const char*> arguments;
  bool autoplay;
};

TEST(AutoplayFlag, FoundOnlyAsTheExactWordAnywhere) {
  const std::vector<FlagCase> cases = {
      {{"/usr/bin/vantori-launcher"}, false},
      {{"launcher", "--autoplay"}, true},
      {{"launcher", "--autoplay", "x"}, true},
      {{"launcher", "a", "b", "--autoplay"}, true},
      {{"--autoplay"}, true},  // the program's own path counts too
      {{"launcher", "--autoplay=1"}, false},
      {{"launcher", "--AUTOPLAY"}, false},
      {{"launcher", "--Autoplay"}, false},
      {{"launcher", " --autoplay"}, false},
      {{"launcher", "--autoplay "}, false},
      {{"launcher", "-autoplay"}, false},
      {{"launcher", "autoplay"}, false},
      {{"launcher", ""}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* a : c.arguments) shown += std::string("[") + a + "]";
    EXPECT_EQ(has_autoplay_flag(c.arguments), c.autoplay) << shown;
  }
}

TEST(AutoplayFlag, ExactWordIsTenBytes) {
  EXPECT_TRUE(is_autoplay_flag(std::string_view("--autoplay", 10)));
  // The 11-byte view ends in a NUL, so it differs from the flag; the comparison uses the view's
  // length, not the end of the C string.
  EXPECT_FALSE(is_autoplay_flag(std::string_view("--autoplay\0", 11)));
}

}  // namespace
}  // namespace vantori
