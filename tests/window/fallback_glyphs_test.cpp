// Characters the pixel font lacks: texts from servers in Cyrillic, Greek, Latin Extended and
// with emoji are drawn from the fallback faces, baked between frames at the sizes drawn, on the
// pixel font's baseline; the pixel font still draws what it has. Headless: the atlas's texture
// is never uploaded, its coverage is read back from FallbackGlyphs' rows.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/fallback_glyphs.hpp"
#include "platform/fonts/pixel_font_atlas.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "support/headless_imgui.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {
namespace {

constexpr std::string_view k_event = "Летний ивент Θέρος 🎉 Ñandú";
constexpr std::string_view k_latin = "ŧğšœ";

// The code points of a UTF-8 text, as ImGui reads them (emoji already moved to stand-ins).
std::vector<ImWchar> characters(std::string_view text) {
  std::vector<ImWchar> out;
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, end);
    out.push_back(static_cast<ImWchar>(c));
  }
  return out;
}

class FallbackGlyphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    atlas_ = bake_pixel_font_atlas(1.0f, pixel_font_bake_parts());
    (void)test::context_with_atlas(*atlas_);
    free_top_ = atlas_->TexHeight - fallback_glyph_rows(1.0f);
    glyphs_ = std::make_unique<FallbackGlyphs>(*atlas_, fallback_glyph_rows(1.0f));
    FallbackGlyphs::install(glyphs_.get());
  }
  void TearDown() override {
    FallbackGlyphs::install(nullptr);
    ImGui::DestroyContext();
  }

  // One frame drawing `texts` at `points`, as the screens draw them.
  static void draw_frame(const std::vector<std::string_view>& texts, float points) {
    ImGui::NewFrame();
    const SizedFont font = pixel_font(points);
    float y = 10;
    for (std::string_view text : texts) {
      paint_text(*ImGui::GetForegroundDrawList(), font, ImVec2(10, y), Color32{255, 255, 255, 255},
                 text);
      y += 30;
    }
    ImGui::Render();
  }

  // What the window does between frames, until nothing is wanted (with a deadline in rounds).
  void bake_all() {
    for (int round = 0; round < 100 && glyphs_->pending(); ++round) {
      if (const auto rows = glyphs_->bake(128)) {
        EXPECT_GE(rows->top, free_top_);
        EXPECT_LE(rows->top + rows->count, atlas_->TexHeight);
        EXPECT_NE(rows->coverage, nullptr);
      }
    }
    EXPECT_FALSE(glyphs_->pending());
  }

  [[nodiscard]] bool from_pixel_font(const ImFontGlyph& g) const {
    return g.V1 * float(atlas_->TexHeight) <= float(free_top_) + 0.5f;
  }

  std::unique_ptr<ImFontAtlas> atlas_;
  std::unique_ptr<FallbackGlyphs> glyphs_;
  int free_top_ = 0;
};

TEST_F(FallbackGlyphsTest, ServerTextsGetEveryGlyphAtEverySizeTheyAreDrawnAt) {
  for (float points : {9.0f, 10.0f, 12.0f, 16.0f, 26.0f}) {
    SCOPED_TRACE(points);
    draw_frame({k_event, k_latin}, points);  // the first frame asks for the glyphs
    EXPECT_TRUE(glyphs_->pending());
    const auto start = std::chrono::steady_clock::now();
    bake_all();
    std::printf("%.0f px: baked in %.2f ms\n", points,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    draw_frame({k_event, k_latin}, points);  // the next one has them
    EXPECT_FALSE(glyphs_->pending()) << "nothing more is wanted once baked";

    ImFont* font = pixel_font(points).font;
    for (std::string_view text : {k_event, k_latin}) {
      std::string scratch;
      for (ImWchar c : characters(atlas_text(font, text, scratch))) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
        ASSERT_NE(glyph, nullptr) << "U+" << std::hex << c;
        EXPECT_NE(glyph, font->FallbackGlyph) << "U+" << std::hex << c;
        EXPECT_EQ(glyph->Codepoint, c);
        if (c != ' ') EXPECT_TRUE(glyph->Visible) << "U+" << std::hex << c;
      }
    }
    // ASCII and Spanish letters stay the pixel font's ("mono" comes first)...
    for (ImWchar c : characters("Nandu Ñandú ¿¡")) {
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
      ASSERT_NE(glyph, nullptr);
      EXPECT_TRUE(from_pixel_font(*glyph)) << "U+" << std::hex << c;
    }
    // ... and the others come from the fallback rows.
    for (ImWchar c : characters("ЛΘŧœ")) {
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
      ASSERT_NE(glyph, nullptr);
      EXPECT_FALSE(from_pixel_font(*glyph)) << "U+" << std::hex << c;
    }
    EXPECT_NE(font->FindGlyphNoFallback(ImWchar(k_emoji_stand_in + (0x1F389 - k_emoji_first))),
              nullptr)
        << "🎉";
  }
}

TEST_F(FallbackGlyphsTest, DrawnQuadsNeverSampleTheReplacement) {
  draw_frame({k_event, k_latin}, 12.0f);
  bake_all();
  draw_frame({k_event, k_latin}, 12.0f);
  const ImFontGlyph* replacement = pixel_font(12.0f).font->FallbackGlyph;
  ASSERT_NE(replacement, nullptr);
  int quads = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const auto& vertices = data->CmdLists[l]->VtxBuffer;
    for (int v = 0; v < vertices.Size; ++v) {
      const ImVec2 uv = vertices[v].uv;
      EXPECT_FALSE(uv.x == replacement->U0 && uv.y == replacement->V0) << "a \"?\" was drawn";
      if (v % 4 == 0) ++quads;
    }
  }
  // 26 characters, 4 of them spaces (not drawn), and 4 more.
  EXPECT_EQ(quads, 22 + 4);
}

TEST_F(FallbackGlyphsTest, FallbackGlyphsStandOnThePixelFontsBaseline) {
  for (float points : {9.0f, 14.0f, 26.0f}) {
    SCOPED_TRACE(points);
    draw_frame({"ЛНТЕŦŠ HEl"}, points);
    bake_all();
    const ImFont* font = pixel_font(points).font;
    const ImFontGlyph* h = font->FindGlyphNoFallback('H');
    const ImFontGlyph* l = font->FindGlyphNoFallback('l');
    ASSERT_NE(h, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(h->Y1, l->Y1);
    for (ImWchar c : characters("ЛНТЕŦŠ")) {
      const ImFontGlyph* g = font->FindGlyphNoFallback(c);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->Y1, h->Y1) << "U+" << std::hex << c << " does not stand on the baseline";
    }
    // Capitals as tall as the pixel font's, within a pixel.
    const ImFontGlyph* en = font->FindGlyphNoFallback(u'Н');
    EXPECT_NEAR(en->Y1 - en->Y0, h->Y1 - h->Y0, 1.0f);
  }
}

// A fallback glyph's ink stays within its line, as the pixel font's does: the dots under
// Arabic's ي, stacked accents, tall capitals and emoji would otherwise reach into the line below
// or above. Glyphs taller than the line are made smaller to fit it.
TEST_F(FallbackGlyphsTest, FallbackGlyphsStayWithinTheirLine) {
  constexpr std::string_view k_tall =
      "ي ڭ ې Ǻ Ṩ ǖ Ỗ ῼ Џ ɕ ʓ Ꞩ 🎉 🙂 ℚ ∫ ⨌ ❦";
  for (float points : {9.0f, 11.0f, 12.0f, 16.0f, 26.0f, 42.0f}) {
    SCOPED_TRACE(points);
    draw_frame({k_tall}, points);
    bake_all();
    const ImFont* font = pixel_font(points).font;
    std::string scratch;
    for (ImWchar c : characters(atlas_text(font, k_tall, scratch))) {
      if (c == ' ') continue;
      const ImFontGlyph* g = font->FindGlyphNoFallback(c);
      EXPECT_NE(g, nullptr) << "U+" << std::hex << c << " not baked";
      if (g == nullptr || from_pixel_font(*g)) continue;
      EXPECT_GE(g->Y0, 0.0f) << "U+" << std::hex << c << " reaches above its line";
      EXPECT_LE(g->Y1, font->FontSize) << "U+" << std::hex << c << " reaches below its line";
      EXPECT_LT(g->Y0, g->Y1) << "U+" << std::hex << c << " has no ink";
    }
  }
}

TEST_F(FallbackGlyphsTest, FallbackGlyphsAreTwoLevel) {
  draw_frame({k_event}, 16.0f);
  for (int round = 0; round < 100 && glyphs_->pending(); ++round) {
    if (const auto rows = glyphs_->bake(128)) {
      const int width = atlas_->TexWidth;
      int lit = 0;
      for (int i = 0; i < rows->count * width; ++i) {
        ASSERT_TRUE(rows->coverage[i] == 0 || rows->coverage[i] == 255);
        lit += rows->coverage[i] == 255;
      }
      EXPECT_GT(lit, 100);
    }
  }
}

TEST_F(FallbackGlyphsTest, CharactersNoFaceHasKeepTheReplacementAndAreNotAskedForAgain) {
  draw_frame({"一二三"}, 12.0f);  // CJK: in none of the faces
  EXPECT_TRUE(glyphs_->pending());
  EXPECT_FALSE(glyphs_->bake(128).has_value());
  EXPECT_FALSE(glyphs_->pending());
  const ImFont* font = pixel_font(12.0f).font;
  EXPECT_EQ(font->FindGlyphNoFallback(u'一'), nullptr);
  EXPECT_EQ(font->FindGlyph(u'一'), font->FallbackGlyph);
  draw_frame({"一二三"}, 12.0f);
  EXPECT_FALSE(glyphs_->pending());
}

TEST_F(FallbackGlyphsTest, EachBakeIsBoundedAndTheRestComesOnTheNextOnes) {
  std::string cyrillic;  // А to я: 64 letters
  for (char32_t c = 0x410; c <= 0x44F; ++c) {
    cyrillic += static_cast<char>(0xC0 | (c >> 6));
    cyrillic += static_cast<char>(0x80 | (c & 0x3F));
  }
  draw_frame({cyrillic}, 20.0f);
  const ImFont* font = pixel_font(20.0f).font;
  const int before = font->Glyphs.Size;
  (void)glyphs_->bake(10);
  EXPECT_TRUE(glyphs_->pending());
  EXPECT_LE(font->Glyphs.Size - before, 10 + 1);  // and the tab ImGui adds on every rebuild
  EXPECT_GE(font->Glyphs.Size - before, 10);
  bake_all();
  for (char32_t c = 0x410; c <= 0x44F; ++c)
    EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr) << "U+" << std::hex << unsigned(c);
}

// A mark that has no composed form with its letter is drawn over the middle of that letter and
// takes no room of its own.
TEST_F(FallbackGlyphsTest, MarksWithoutAComposedFormSitOverTheLetterBefore) {
  constexpr std::string_view k_marked = "x\u0301m\u0308q\u0303";
  for (float points : {9.0f, 12.0f, 16.0f, 26.0f}) {
    SCOPED_TRACE(points);
    draw_frame({k_marked}, points);
    bake_all();
    const SizedFont font = pixel_font(points);
    EXPECT_EQ(text_size(font, k_marked).x, text_size(font, "xmq").x);
    for (auto [letter, mark] : {std::pair{u'x', u'\u0301'}, {u'm', u'\u0308'}, {u'q', u'\u0303'}}) {
      const ImFontGlyph* l = font.font->FindGlyphNoFallback(letter);
      const ImFontGlyph* g = font.font->FindGlyphNoFallback(mark);
      ASSERT_NE(l, nullptr);
      ASSERT_NE(g, nullptr) << "U+" << std::hex << unsigned(mark);
      EXPECT_TRUE(g->Visible);
      EXPECT_EQ(g->AdvanceX, 0.0f);
      // Its middle within the middle half of the letter's ink, both measured from the pen
      // after the letter.
      const float letter_middle = (l->X0 + l->X1) / 2 - l->AdvanceX;
      EXPECT_NEAR((g->X0 + g->X1) / 2, letter_middle, (l->X1 - l->X0) / 4)
          << "U+" << std::hex << unsigned(mark) << std::dec << " from " << g->X0 << " to " << g->X1
          << ", the letter from " << l->X0 - l->AdvanceX << " to " << l->X1 - l->AdvanceX;
    }
  }
}

// When the free rows are full, further glyphs are given up: they show the replacement and
// nothing is written outside the rows.
TEST_F(FallbackGlyphsTest, FullRowsGiveUpInsteadOfGrowing) {
  FallbackGlyphs::install(nullptr);
  FallbackGlyphs small(*atlas_, 40);
  FallbackGlyphs::install(&small);
  std::string greek;
  for (char32_t c = 0x391; c <= 0x3C9; ++c) {
    if (c == 0x3A2) continue;
    greek += static_cast<char>(0xC0 | (c >> 6));
    greek += static_cast<char>(0x80 | (c & 0x3F));
  }
  draw_frame({greek}, 40.0f);
  for (int round = 0; round < 100 && small.pending(); ++round) {
    if (const auto rows = small.bake(128)) {
      EXPECT_GE(rows->top, atlas_->TexHeight - 40);
      EXPECT_LE(rows->top + rows->count, atlas_->TexHeight);
    }
  }
  EXPECT_FALSE(small.pending());
  const ImFont* font = pixel_font(40.0f).font;
  int baked = 0, missing = 0;
  for (char32_t c = 0x391; c <= 0x3C9; ++c) {
    if (c == 0x3A2) continue;
    (font->FindGlyphNoFallback(ImWchar(c)) != nullptr ? baked : missing) += 1;
  }
  EXPECT_GT(baked, 0);
  EXPECT_GT(missing, 0);
  FallbackGlyphs::install(glyphs_.get());
}

// The text helper moves only what must move.
TEST(AtlasText, EmojiMoveToStandInsAndPresentationSelectorsGo) {
  struct Case {
    std::string_view text, shown;
  };
  const Case cases[] = {
      {"Ñandú", "Ñandú"},
      {"", ""},
      {"🎉", "\xEE\x8E\x89"},                         // U+1F389 → U+E389
      {"a❤️b", "a❤b"},                           // U+FE0F dropped
      {"x\xF0\x9D\x90\x80y", "x\xF0\x9D\x90\x80y"},  // U+1D400: ImGui shows the replacement
      {"\xFF"
       "🎉",
       "\xFF\xEE\x8E\x89"},                // a broken byte stays for ImGui
      {"E\u0301PICO N\u0303", "ÉPICO Ñ"},  // composed
      {"\xFF"
       "E\u0301🎉",
       "\xFF"
       "É\xEE\x8E\x89"},
  };
  for (const Case& c : cases) {
    std::string scratch;
    EXPECT_EQ(atlas_text(nullptr, c.text, scratch), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace vantori
