// The pixel font as the window's atlas bakes it (the same FreeType flags, the same sizes): at
// every size the screens use, each grid pixel of the design lands on a lit screen pixel, nothing
// is lit outside the design, and every glyph keeps an empty column before its neighbour. The
// design is read back from the font's own outlines, one rectangle per run of grid pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embedded/pixel_font_ttf.hpp"
#include "platform/fonts/pixel_font_atlas.hpp"
#include "platform/fonts/pixel_fonts.hpp"

namespace vantori {
namespace {

constexpr int k_grid_rows = 9;  // ascent plus descent, in grid pixels
constexpr int k_ascent_rows = 7;

// One glyph of the design: its width in grid pixels and its lit grid pixels as (column, row),
// rows counted up from the baseline (row 0 lies just above it, row -1 just below).
struct Design {
  int width = 0;
  std::set<std::pair<int, int>> pixels;
};

std::map<unsigned, Design> read_design() {
  std::map<unsigned, Design> glyphs;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  const auto bytes = embedded::pixel_font_ttf();
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face),
            0);
  if (face == nullptr) return glyphs;
  const int unit = face->units_per_EM / k_grid_rows;
  EXPECT_EQ(face->ascender, k_ascent_rows * unit);
  EXPECT_EQ(face->ascender - face->descender, k_grid_rows * unit);
  FT_UInt index = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
       code = FT_Get_Next_Char(face, code, &index)) {
    EXPECT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE), 0);
    const FT_Outline& outline = face->glyph->outline;
    Design design;
    design.width = static_cast<int>(face->glyph->advance.x / unit) - 1;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
      const int last = outline.contours[c];
      long x0 = outline.points[first].x, x1 = x0, y0 = outline.points[first].y, y1 = y0;
      for (int p = first; p <= last; ++p) {
        x0 = std::min(x0, outline.points[p].x);
        x1 = std::max(x1, outline.points[p].x);
        y0 = std::min(y0, outline.points[p].y);
        y1 = std::max(y1, outline.points[p].y);
      }
      EXPECT_EQ(last - first, 3) << "U+" << std::hex << code << ": a contour is not a rectangle";
      for (long x = x0 / unit; x < x1 / unit; ++x) {
        for (long y = y0 / unit; y < y1 / unit; ++y) design.pixels.insert({int(x), int(y)});
      }
      first = last + 1;
    }
    glyphs[static_cast<unsigned>(code)] = std::move(design);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return glyphs;
}

// Whether the atlas bakes `code` (the font also holds a base letter or two that it does not).
bool baked_range(unsigned code) {
  for (const ImWchar* r = pixel_font_ranges(); r[0] != 0; r += 2) {
    if (code >= r[0] && code <= r[1]) return true;
  }
  return false;
}

// The glyph's coverage as the painter draws it: lit texels placed relative to the pen, with y
// from the top of the line.
struct Baked {
  std::vector<std::pair<int, int>> lit;  // (x, y) of each lit screen pixel
  float advance = 0;
};

Baked baked_glyph(const ImFontAtlas& atlas, const ImFontGlyph& glyph) {
  Baked out;
  out.advance = glyph.AdvanceX;
  const auto u0 = static_cast<int>(std::lround(glyph.U0 * atlas.TexWidth));
  const auto v0 = static_cast<int>(std::lround(glyph.V0 * atlas.TexHeight));
  const auto w = static_cast<int>(std::lround(glyph.X1 - glyph.X0));
  const auto h = static_cast<int>(std::lround(glyph.Y1 - glyph.Y0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (atlas.TexPixelsAlpha8[(v0 + y) * atlas.TexWidth + u0 + x] >= 128)
        out.lit.push_back({int(glyph.X0) + x, int(glyph.Y0) + y});
    }
  }
  return out;
}

// How one size draws the design.
struct SizeReport {
  int glyphs = 0;
  int grid_pixels = 0;
  int lost = 0;      // grid pixels without a lit screen pixel in their place
  int stray = 0;     // lit screen pixels outside every grid pixel
  int touching = 0;  // glyphs whose ink reaches the column their neighbour may start in
  std::string examples;
};

SizeReport draw_report(const ImFontAtlas& atlas, const ImFont& font,
                       const std::map<unsigned, Design>& design) {
  SizeReport report;
  const double k = font.FontSize / k_grid_rows;  // screen pixels per grid pixel
  const double baseline = font.Ascent;
  std::set<std::pair<unsigned, std::string>> noted;
  auto note = [&](unsigned code, const char* what) {
    if (report.examples.size() < 2000 && noted.insert({code, what}).second) {
      char line[48];
      std::snprintf(line, sizeof line, " U+%04X %s", code, what);
      report.examples += line;
    }
  };
  for (const auto& [code, glyph] : design) {
    if (!baked_range(code)) continue;
    const ImFontGlyph* found = font.FindGlyphNoFallback(static_cast<ImWchar>(code));
    if (found == nullptr) {
      note(code, "missing");
      ++report.lost;
      continue;
    }
    ++report.glyphs;
    const Baked baked = baked_glyph(atlas, *found);
    // A grid pixel spans [c k, (c + 1) k) across and [r k, (r + 1) k) up from the baseline.
    std::set<std::pair<int, int>> covered;
    bool stray = false, touching = false;
    for (const auto& [x, y] : baked.lit) {
      const double cx = x + 0.5, cy = baseline - (y + 0.5);
      const std::pair<int, int> cell{int(std::floor(cx / k)), int(std::floor(cy / k))};
      if (glyph.pixels.count(cell) != 0) {
        covered.insert(cell);
      } else {
        ++report.stray;
        stray = true;
      }
      if (x < 0 || x > baked.advance - 2) touching = true;
    }
    // Below one screen pixel per grid pixel a grid pixel may hold no pixel centre at all: there
    // it counts as kept when a lit pixel overlaps it.
    if (k < 1.0) {
      for (const auto& [x, y] : baked.lit) {
        const double top = baseline - y, bottom = baseline - (y + 1);
        for (const auto& cell : glyph.pixels) {
          if (x < (cell.first + 1) * k && x + 1 > cell.first * k &&
              bottom < (cell.second + 1) * k && top > cell.second * k)
            covered.insert(cell);
        }
      }
    }
    for (const auto& cell : glyph.pixels) {
      ++report.grid_pixels;
      if (covered.count(cell) == 0) {
        ++report.lost;
        note(code, "loses a pixel");
      }
    }
    if (stray) note(code, "has stray ink");
    if (touching) {
      ++report.touching;
      note(code, "touches");
    }
  }
  return report;
}

// The sizes in framebuffer pixels that the screens set text at for a scale s: 9·s to 26·s,
// each snapped to a whole baked size (buttons' labels lie between, or shrink to no less).
std::pair<int, int> screen_sizes(float s) {
  return {font_pixels(9.0f * s, 1.0f), font_pixels(26.0f * s, 1.0f)};
}

class PixelFontRaster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    design_ = read_design();
    atlas_ = bake_pixel_font_atlas(1.0f, pixel_font_bake_parts());
  }
  static void TearDownTestSuite() { atlas_.reset(); }

  static const ImFont* font_of(int pixels) {
    for (const ImFont* font : atlas_->Fonts) {
      if (font->FontSize == static_cast<float>(pixels)) return font;
    }
    return nullptr;
  }

  static inline std::map<unsigned, Design> design_;
  static inline std::unique_ptr<ImFontAtlas> atlas_;
};

TEST_F(PixelFontRaster, CoversPrintableAsciiLatinOneAndTheScreensPunctuation) {
  std::vector<unsigned> wanted;
  for (unsigned c = 0x20; c <= 0x7E; ++c) wanted.push_back(c);
  for (unsigned c = 0xA0; c <= 0xFF; ++c) wanted.push_back(c);
  for (unsigned c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu})
    wanted.push_back(c);
  for (unsigned c : wanted) EXPECT_EQ(design_.count(c), 1u) << "U+" << std::hex << c;
  std::printf("%zu glyphs drawn\n", design_.size());
}

// Spanish lower case stays inside the line, 7 rows up and 2 down, but for its accents: these
// lie one empty row above the x-height and rise at most one row above the ascent.
TEST_F(PixelFontRaster, SpanishLowerCaseAccentsFitTheLine) {
  constexpr int k_x_height_rows = 5;
  const struct {
    std::u32string_view letters;
    int top;  // the highest row they may fill
  } cases[] = {{U"¿¡abcdefghijklmnopqrstuvwxyz", k_ascent_rows - 1}, {U"áéíóúüñ", k_ascent_rows}};
  for (const auto& [letters, top] : cases) {
    for (char32_t c : letters) {
      const auto it = design_.find(static_cast<unsigned>(c));
      ASSERT_NE(it, design_.end()) << "U+" << std::hex << unsigned(c);
      for (const auto& [x, y] : it->second.pixels) {
        EXPECT_LE(y, top) << "U+" << std::hex << unsigned(c);
        EXPECT_GE(y, k_ascent_rows - k_grid_rows) << "U+" << std::hex << unsigned(c);
        if (top == k_ascent_rows) {
          EXPECT_NE(y, k_x_height_rows) << "U+" << std::hex << unsigned(c);
        }
      }
    }
  }
}

TEST_F(PixelFontRaster, EveryGlyphKeepsAnEmptyColumnBeforeItsNeighbour) {
  for (const auto& [code, glyph] : design_) {
    for (const auto& [x, y] : glyph.pixels) {
      EXPECT_GE(x, 0) << "U+" << std::hex << code;
      EXPECT_LT(x, glyph.width) << "U+" << std::hex << code;
    }
  }
}

TEST_F(PixelFontRaster, NoStrokeIsLostAtTheScreensSizes) {
  ASSERT_GT(design_.size(), 200u);
  for (float s : {860.0f / 960.0f, 1.0f, 1.6f}) {
    const auto [first, last] = screen_sizes(s);
    for (int px = first; px <= last; ++px) {
      SCOPED_TRACE("scale " + std::to_string(s) + ", " + std::to_string(px) + " px");
      const ImFont* font = font_of(px);
      ASSERT_NE(font, nullptr);
      const SizeReport r = draw_report(*atlas_, *font, design_);
      EXPECT_EQ(r.glyphs, std::count_if(design_.begin(), design_.end(),
                                        [](const auto& g) { return baked_range(g.first); }));
      EXPECT_EQ(r.lost, 0) << r.examples;
      EXPECT_EQ(r.stray, 0) << r.examples;
      EXPECT_EQ(r.touching, 0) << r.examples;
    }
  }
}

// The words of a screen laid out as the painter lays them: glyph after glyph by its advance.
TEST_F(PixelFontRaster, WordsAreAsWideAsTheirGlyphs) {
  for (int px : {9, 10, 26, 42}) {
    const ImFont* font = font_of(px);
    ASSERT_NE(font, nullptr);
    for (const char* word : {"VNTR-2026", "Recomendado 4-8 GB", "números", "¿Año?"}) {
      float sum = 0;
      for (const char* p = word; *p != 0;) {
        unsigned c = 0;
        p += ImTextCharFromUtf8(&c, p, nullptr);
        sum += font->FindGlyph(static_cast<ImWchar>(c))->AdvanceX;
      }
      EXPECT_EQ(font->CalcTextSizeA(font->FontSize, 1e9f, 0.0f, word).x, sum) << word;
    }
  }
}

// The marks of the accented letters as the atlas draws them, told apart by their shape. A lit
// pixel in a grid row at or above the base letter's top rows (5 for lower case, 7 for capitals)
// belongs to the mark; the rest is the letter, which must be the plain letter's own pixels.
struct MarkedLetters {
  std::u32string_view letters;
  char32_t base;
  int base_rows;  // grid rows above the baseline that the base letter may fill
};

constexpr MarkedLetters k_marked[] = {
    {U"áàâãäå", U'a', 5}, {U"éèêë", U'e', 5}, {U"íìîï", U'i', 5},   {U"óòôõöő", U'o', 5},
    {U"úùûüű", U'u', 5},  {U"ñ", U'n', 5},    {U"ýÿ", U'y', 5},     {U"ÁÀÂÃÄÅ", U'A', 7},
    {U"ÉÈÊË", U'E', 7},   {U"ÍÌÎÏ", U'I', 7}, {U"ÓÒÔÕÖŐ", U'O', 7}, {U"ÚÙÛÜŰ", U'U', 7},
    {U"Ñ", U'N', 7},      {U"Ý", U'Y', 7},
};

using Pixels = std::set<std::pair<int, int>>;

// Pixels moved so that their leftmost column and top row are 0.
Pixels to_corner(const Pixels& pixels) {
  int x0 = INT_MAX, y0 = INT_MAX;
  for (const auto& [x, y] : pixels) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
  }
  Pixels out;
  for (const auto& [x, y] : pixels) out.insert({x - x0, y - y0});
  return out;
}

// Only the leftmost column is moved to 0: the letter keeps its place on the line.
Pixels to_left(const Pixels& pixels) {
  int x0 = INT_MAX;
  for (const auto& p : pixels) x0 = std::min(x0, p.first);
  Pixels out;
  for (const auto& [x, y] : pixels) out.insert({x - x0, y});
  return out;
}

std::string picture(const Pixels& pixels) {
  int w = 0, h = 0;
  for (const auto& [x, y] : pixels) {
    w = std::max(w, x + 1);
    h = std::max(h, y + 1);
  }
  std::string out;
  for (int y = 0; y < h; ++y) {
    out += "\n  ";
    for (int x = 0; x < w; ++x) out += pixels.count({x, y}) != 0 ? '#' : '.';
  }
  return out;
}

std::string code_name(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
  return name;
}

struct MarkedGlyph {
  Pixels mark;    // moved to its top-left corner
  Pixels letter;  // moved to its left column, rows kept
  bool touching = false;
};

MarkedGlyph split_mark(const ImFontAtlas& atlas, const ImFont& font, char32_t c, int base_rows) {
  MarkedGlyph out;
  const ImFontGlyph* glyph = font.FindGlyphNoFallback(static_cast<ImWchar>(c));
  if (glyph == nullptr) return out;
  const double k = font.FontSize / k_grid_rows;
  Pixels mark, letter;
  for (const auto& [x, y] : baked_glyph(atlas, *glyph).lit) {
    const int row = static_cast<int>(std::floor((font.Ascent - (y + 0.5)) / k));
    (row >= base_rows ? mark : letter).insert({x, y});
  }
  for (const auto& [x, y] : mark) {
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) out.touching |= letter.count({x + dx, y + dy}) != 0;
    }
  }
  out.mark = to_corner(mark);
  out.letter = to_left(letter);
  return out;
}

TEST_F(PixelFontRaster, MarksOfOneLetterDifferInShapeAndKeepClearOfIt) {
  for (int px : {k_grid_rows, screen_sizes(1.6f).first}) {
    const ImFont* font = font_of(px);
    ASSERT_NE(font, nullptr);
    for (const MarkedLetters& group : k_marked) {
      const Pixels plain = split_mark(*atlas_, *font, group.base, group.base_rows).letter;
      std::vector<std::pair<char32_t, Pixels>> marks;
      for (char32_t c : group.letters) {
        SCOPED_TRACE(std::to_string(px) + " px, " + code_name(c));
        const MarkedGlyph g = split_mark(*atlas_, *font, c, group.base_rows);
        EXPECT_FALSE(g.mark.empty()) << "no mark above the letter";
        // At one screen pixel per grid pixel the letter is drawn as the plain one; above that a
        // column's width depends on where it lies in its glyph (the raster test checks those).
        if (px == k_grid_rows) {
          EXPECT_EQ(g.letter, plain)
              << "the letter:" << picture(g.letter) << "\nthe plain one:" << picture(plain);
        }
        EXPECT_FALSE(g.touching) << "the mark touches its letter:" << picture(g.mark);
        for (const auto& [other, shape] : marks) {
          EXPECT_NE(g.mark, shape) << "same mark as " << code_name(other) << ":" << picture(shape);
        }
        marks.push_back({c, g.mark});
      }
    }
  }
}

// Letters of Central European names whose marks a small fallback face blurs (ő into ö, ł into
// "t", ę into e) are drawn in the pixel font, and each differs from the letter it could be taken
// for at one screen pixel per grid pixel.
TEST_F(PixelFontRaster, CentralEuropeanLettersAreDrawnApartFromTheirLookalikes) {
  const ImFont* font = font_of(k_grid_rows);
  ASSERT_NE(font, nullptr);
  const std::pair<char32_t, char32_t> lookalikes[] = {
      {U'ő', U'ö'}, {U'Ő', U'Ö'}, {U'ű', U'ü'}, {U'Ű', U'Ü'}, {U'ł', U't'}, {U'ł', U'l'},
      {U'Ł', U'L'}, {U'ę', U'e'}, {U'Ę', U'E'}, {U'ą', U'a'}, {U'Ą', U'A'}};
  for (const auto& [letter, other] : lookalikes) {
    SCOPED_TRACE(code_name(letter) + " and " + code_name(other));
    ASSERT_EQ(design_.count(unsigned(letter)), 1u) << "not drawn in the pixel font";
    const ImFontGlyph* a = font->FindGlyphNoFallback(ImWchar(letter));
    const ImFontGlyph* b = font->FindGlyphNoFallback(ImWchar(other));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(design_.at(unsigned(letter)).pixels, design_.at(unsigned(other)).pixels);
  }
}

// The smallest window (860 x 540, s = 0.8958) would set its smallest texts just below one
// screen pixel per grid pixel; they are drawn at the grid's size instead, and nothing smaller
// is baked.
TEST_F(PixelFontRaster, TheSmallestWindowDrawsItsSmallestTextsAtTheGridSize) {
  EXPECT_EQ(screen_sizes(860.0f / 960.0f).first, k_grid_rows);
  EXPECT_EQ(screen_sizes(0.8f).first, k_grid_rows);
  EXPECT_EQ(k_min_font_pixels, k_grid_rows);
  EXPECT_EQ(font_of(k_grid_rows - 1), nullptr);
}

}  // namespace
}  // namespace vantori
