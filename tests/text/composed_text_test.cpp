// Texts drawn in composed form: a letter and its combining marks become the precomposed letter
// where there is one, marks without one stay (in canonical order), broken bytes stay where they
// were, and texts already composed are passed over.
#include "text/composed_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantori {
namespace {

TEST(ComposedText, LettersAndTheirMarksBecomeOneCharacter) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> composed;  // none: already composed
  };
  const Case cases[] = {
      {"E\u0301PICO N\u0303", "ÉPICO Ñ"},
      {"ÉPICO Ñ", std::nullopt},
      {"", std::nullopt},
      {"plain ascii", std::nullopt},
      {"Летний ивент Θέρος 🎉", std::nullopt},
      {"/home/ana/Cancio\u0301n", "/home/ana/Canción"},
      {"u\u0308e\u0301", "üé"},
      {"x\u0301", std::nullopt},           // no precomposed x with acute
      {"e\u0323\u0302", "\u1EC7"},         // ệ: two marks, one letter
      {"e\u0302\u0323", "\u1EC7"},         // the same marks in the other order
      {"x\u0301\u0323", "x\u0323\u0301"},  // marks put in their canonical order
      {"\u212B", "\u00C5"},                // a singleton: the Angstrom sign is Å
      {"\u1100\u1161\u11A8", "\uAC01"},    // Hangul jamo joined
      {"E\xFF\u0301", std::nullopt},       // a broken byte between: nothing to join
      {"\xFF"
       "E\u0301\xC3",
       "\xFF"
       "É\xC3"},                         // broken bytes kept in place
      {"N\u0303\xE2\x82", "Ñ\xE2\x82"},  // a cut-short sequence at the end
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = composed_form(c.text);
    if (c.composed)
      EXPECT_EQ(got, std::string(*c.composed)) << c.text;
    else
      EXPECT_EQ(got, std::nullopt) << c.text;
  }
}

TEST(ComposedText, CombiningMarksAreKnown) {
  for (char32_t c : {U'\u0301', U'\u0303', U'\u0308', U'\u0323', U'\u20DD', U'\u05B4'})
    EXPECT_TRUE(is_combining_mark(c)) << std::hex << unsigned(c);
  for (char32_t c : {U'a', U'É', U'\u00B4', U'\u02DC', U'Ж', U'\U0001F389'})
    EXPECT_FALSE(is_combining_mark(c)) << std::hex << unsigned(c);
}

}  // namespace
}  // namespace vantori
