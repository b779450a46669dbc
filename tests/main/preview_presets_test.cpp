/*
 * Tests preview_presets and preview_text. preview_presets sets one flag for each preset word that
 * occurs as a case-sensitive substring anywhere in the text. Words may run together or sit inside
 * other words, and the flags combine. preview_text turns an optional C string into that text,
 * treating null or invalid input as empty.
 */
#include "main/preview_presets.hpp"

#include <gtest/gtest.h>

namespace vantori {
namespace {

TEST(PreviewPresets, WordsAreCaseSensitiveSubstringsThatCombine) {
  struct Case {
    const char* text;
    PreviewPresets want;
  };
  // "lightstill" sets two flags with no separator, and "xxoptionsxx" still matches options.
  // Upper-case "OPTIONS" matches nothing.
  const Case cases[] = {
      {"", {}},
      {"lightstill", {.light = true, .still = true}},
      {"options,account,turn", {.options = true, .account = true, .turn = true}},
      {"OPTIONS", {}},
      {"code", {.code = true}},
      {"xxoptionsxx light", {.options = true, .light = true}},
  };
  // Each flag is compared separately, and the case text is printed on a failure.
  for (const auto& c : cases) {
    const auto got = preview_presets(c.text);
    EXPECT_EQ(got.options, c.want.options) << c.text;
    EXPECT_EQ(got.light, c.want.light) << c.text;
    EXPECT_EQ(got.still, c.want.still) << c.text;
    EXPECT_EQ(got.account, c.want.account) << c.text;
    EXPECT_EQ(got.code, c.want.code) << c.text;
    EXPECT_EQ(got.turn, c.want.turn) << c.text;
  }
}

TEST(PreviewPresets, AbsentOrInvalidTextCountsAsEmpty) {
  EXPECT_EQ(preview_text(nullptr), "");
  // One invalid trailing byte empties the whole text, so even the valid prefix "options" is not
  // kept.
  EXPECT_EQ(preview_text("options\xff"), "");
  EXPECT_EQ(preview_text("options"), "options");
}

}  // namespace
}  // namespace vantori
