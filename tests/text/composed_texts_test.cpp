// The composed forms a screen keeps: made once per text while it is shown, forgotten once a
// frame passes without it.
#include "text/composed_texts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "text/drawn_text.hpp"

namespace vantori {
namespace {

TEST(ComposedTexts, EachTextIsComposedOnceWhileItIsShown) {
  ComposedTexts texts;
  const std::string decomposed = "E\u0301PICO N\u0303";
  const std::string* first = &texts.of(decomposed);
  EXPECT_EQ(*first, "ÉPICO Ñ");
  EXPECT_EQ(texts.of("Verano"), "Verano");
  for (int frame = 0; frame < 3; ++frame) {
    texts.next_frame();
    // The same form, not made again: the one kept.
    EXPECT_EQ(&texts.of(decomposed), first);
  }
  EXPECT_EQ(texts.size(), 1u) << "\"Verano\" was not shown for a frame";
  texts.next_frame();
  texts.next_frame();
  EXPECT_EQ(texts.size(), 0u);
}

TEST(ComposedTexts, ALongTextDrawnFromItsStartIsKeptByThatStart) {
  ComposedTexts texts;
  std::string body = "HTTP 500: ";
  while (body.size() < (1 << 20)) body += "e\u0301rror ";
  const std::string& shown = texts.of_start(body);
  EXPECT_TRUE(shown.starts_with("HTTP 500: érror érror"));
  EXPECT_TRUE(shown.ends_with("…"));
  EXPECT_LE(shown.size(), 4 * k_max_drawn_characters);
  EXPECT_EQ(&texts.of_start(body), &shown);
}

}  // namespace
}  // namespace vantori
