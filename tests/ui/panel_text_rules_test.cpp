/*
 * Table-driven checks of the plain text and size rules the panels apply: whether an offline name
 * is accepted, how an event code's length is counted, how newly typed text is cut back to a
 * character limit, and how a field margin scales. Each test runs a case table through one free
 * function, so no GUI frame is needed.
 */
#include "ui/offline_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "events/redeem_event.hpp"
#include "ui/text_field.hpp"

namespace vantori {
namespace {

TEST(OfflineName, LengthAndCharacterRules) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {"ab", false},
      {"abc", true},
      {"Ab_9", true},
      {"abcdefghijklmnop", true},    // 16
      {"abcdefghijklmnopq", false},  // 17
      {"a\xC3\xB1o", false},         // "año": 4 bytes pass, "ñ" does not
      {"a b c", false},
      {" abc", false},  // not trimmed
      {"abc-", false},
      {"___", true},
  };
  // Each failing row prints its own name, because every row goes through the same expectation.
  for (const auto& c : cases) EXPECT_EQ(offline_name_valid(c.name), c.valid) << c.name;
}

// The code field's rules, as the panel applies them before anything is sent.
TEST(EventCode, LengthCountsCodePointsBetweenUnicodeSpace) {
  struct Case {
    std::string input;
    std::size_t length;
    bool ok;
  };
  const std::string enye = "\xC3\xB1";
  // The rows cover both bounds, and both are inclusive: 4 is the smallest length accepted and 256
  // the largest. Spaces around the code are removed before counting, and that includes the
  // non-ASCII spaces. The rows of only spaces and the empty string both count as 0 and are
  // refused.
  const Case cases[] = {
      {"", 0, false},
      {"abc", 3, false},
      {"abcd", 4, true},
      {"  abcd  ", 4, true},
      {"    ", 0, false},
      {enye + enye + enye + enye, 4, true},  // 8 bytes, 4 characters
      {"\xC2\xA0"
       "abcd"
       "\xE3\x80\x80",
       4, true},  // no-break and ideographic space
      {std::string(256, 'x'), 256, true},
      {std::string(257, 'x'), 257, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_code_length(c.input), c.length) << c.input;
    EXPECT_EQ(event_code_length_ok(c.input), c.ok) << c.input;
  }
}

TEST(CharLimit, CutsWhatWasJustInsertedBeforeTheCursor) {
  struct Case {
    std::string text;
    std::size_t cursor, limit;
    std::string kept;
  };
  const std::string enye = "\xC3\xB1";
  const Case cases[] = {
      {"abcdef", 6, 4, "abcd"},
      {"abXYcd", 4, 4, "abcd"},  // pasted "XY" in the middle
      {"ab" + enye + enye, 6, 3, "ab" + enye},
      {"abc", 3, 16, "abc"},
      {std::string(20, 'a'), 20, 16, std::string(16, 'a')},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // The return value is the number of bytes taken out. The cursor marks where the insertion
    // ended, so the text that was just inserted before it is cut first.
    const std::size_t removed = cut_to_char_limit(text, c.cursor, c.limit);
    EXPECT_EQ(text, c.kept) << c.text;
    // Worked example: "abXYcd" is 6 bytes and "abcd" is 4, so 2 bytes are removed. In the enye
    // row, 6 bytes shrink to 4, so one whole two-byte character goes and never half of one.
    EXPECT_EQ(removed, c.text.size() - c.kept.size());
  }
}

TEST(FieldMargin, RoundsEightTimesTheScale) {
  // 8 × 0.8 = 6.4 rounds down to 6, and 8 × 1.6 = 12.8 rounds up to 13.
  EXPECT_EQ(field_margin(0.8f), 6.0f);
  EXPECT_EQ(field_margin(1.0f), 8.0f);
  EXPECT_EQ(field_margin(1.6f), 13.0f);     // 12.8
  EXPECT_EQ(field_margin(1.5625f), 13.0f);  // 12.5 goes away from zero
}

}  // namespace
}  // namespace vantori
