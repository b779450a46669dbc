// Text in the pixel font where the screens put it: never below the font's grid, labels inside
// their buttons, the sign-in address whole on its line and hover texts with their margin. Drawn
// headless with the pixel font baked as the window bakes it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "auth/device_code_prompt.hpp"
#include "panel_harness.hpp"
#include "platform/fonts/pixel_fonts.hpp"
#include "support/headless_imgui.hpp"
#include "ui/color_printer.hpp"
#include "ui/pixel_widgets.hpp"
#include "ui/play_panel.hpp"
#include "ui/visuals.hpp"

namespace vantori {
namespace fit_test {
namespace {

using test::bake_pixel_fonts;
using test::DrawnQuad;
using test::HeadlessImGui;

constexpr float k_smallest_window_scale = 860.0f / 960.0f;  // 860 x 540: min(0.8958, 0.9)

bool is_glyph(const DrawnQuad& q) {
  return q.texture == HeadlessImGui::k_font_texture && q.uv_min.x != q.uv_max.x;
}

// The box around the glyphs painted in `colour`; empty (min > max) when there are none.
Rect glyph_bounds(const std::vector<DrawnQuad>& quads, Color32 colour) {
  Rect r{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  for (const auto& q : quads) {
    if (!is_glyph(q) || from_imgui(q.color) != colour) continue;
    r.min = {std::min(r.min.x, q.min.x), std::min(r.min.y, q.min.y)};
    r.max = {std::max(r.max.x, q.max.x), std::max(r.max.y, q.max.y)};
  }
  return r;
}

// The first `n` characters of `text`.
std::string first_characters(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (; at < text.size() && n > 0; --n) {
    ImWchar32 ignored = 0;
    at += static_cast<std::size_t>(
        std::max(1, ImTextCharFromUtf8(&ignored, text.data() + at, text.data() + text.size())));
  }
  return std::string(text.substr(0, std::min(at, text.size())));
}

// Spanish letters, the widest letters and glyphs the pixel font lacks, in 80 characters and
// more.
constexpr std::string_view k_long_label =
    "Año de la canción: ¿Qué pasó? ÑANDÚ MMMM WWWW @@ Летний ивент Θέρος 🎉 Ñandú "
    "Evento de verano de la comunidad";

class TextFit : public ::testing::Test {
 protected:
  void SetUp() override { bake_pixel_fonts(); }
  HeadlessImGui gui_{{1600, 1000}};
};

TEST_F(TextFit, NoTextIsDrawnBelowTheFontsGrid) {
  struct Case {
    float points;
    int pixels;
  };
  // 9·s at the smallest window and at the smallest scale, then sizes that stay as they are.
  const Case cases[] = {{9.0f * k_smallest_window_scale, 9},
                        {9.0f * 0.8f, 9},
                        {10.0f * 0.8f, 9},
                        {3.0f, 9},
                        {9.0f, 9},
                        {10.0f * k_smallest_window_scale, 9},
                        {11.0f * k_smallest_window_scale, 10},
                        {12.0f * 0.9f, 11},
                        {9.0f * 1.6f, 14},
                        {26.0f * 1.6f, 42}};
  for (const Case& c : cases) {
    EXPECT_EQ(font_pixels(c.points, 1.0f), c.pixels) << c.points;
    EXPECT_EQ(pixel_font(c.points).font->FontSize, float(c.pixels)) << c.points;
  }
  EXPECT_EQ(font_pixels(10.9f, 1.0f, PixelRounding::Down), 10);
  EXPECT_EQ(font_pixels(8.9f, 1.0f, PixelRounding::Down), 9);
  // On a double-density screen 9 points are 18 pixels.
  EXPECT_EQ(font_pixels(9.0f * 0.8f, 2.0f), 14);
}

// At 860 x 540 the two 9·s texts, now at 9 px, still fit where the screens put them: the legal
// notice between the link buttons and its anchor 10·s from the right edge, the version line in
// the card.
TEST_F(TextFit, TheSmallestTextsStillFitAtTheSmallestWindow) {
  const float s = k_smallest_window_scale;
  const SizedFont font = pixel_font(9.0f * s);
  ASSERT_EQ(font.font->FontSize, 9.0f);
  const float notice =
      text_size(font,
                "No afiliado a Mojang Studios ni a Microsoft. Minecraft es una marca de Mojang AB.")
          .x;
  const float links_end = 8.0f * s + 2 * 28.0f * s + 22.0f * s;
  EXPECT_LT(notice, (860.0f - 10.0f * s) - links_end - 8.0f * s);
  EXPECT_LT(text_size(font, "Launcher v0.0.3").x, 230.0f * s);
}

// Every button that shows a server's text, with labels of 1 to 80 characters, at the smallest
// window, the first size and the largest scale: the label is drawn at 9 px or more, inside the
// button less 4 frame widths on each side; a label cut short ends in "…".
TEST_F(TextFit, LabelsStayInsideTheirRoomAtEveryLengthAndScale) {
  struct Room {
    const char* what;
    float width, height;  // times s
  };
  const Room rooms[] = {
      {"event button", 230.0f, 36.0f},
      {"optional mod button", 230.0f, 26.0f},
      {"half-row button", 112.0f, 25.5f},
      {"ad box title", 240.0f, 160.0f},
  };
  int shrunk = 0, cut = 0;
  for (float s : {0.9f, 1.0f, 1.6f}) {
    const float fw = frame_width(s);
    for (const Room& room : rooms) {
      const Rect rect{{10.0f, 10.0f}, {10.0f + room.width * s, 10.0f + room.height * s}};
      // The ad box's title is 11·s; buttons take min(0.42·height, 22·s).
      const bool title = std::string_view(room.what) == "ad box title";
      const float nominal = title ? 11.0f * s : std::min(0.42f * rect.height(), 22.0f * s);
      for (std::size_t n = 1; n <= 80; ++n) {
        const std::string label = first_characters(k_long_label, n);
        SCOPED_TRACE(std::string(room.what) + " at s " + std::to_string(s) + ": " + label);
        const FittedText fitted = fit_text(label, nominal, label_room(rect, s));
        EXPECT_GE(fitted.font.font->FontSize, 9.0f);
        EXPECT_LE(fitted.extent.x, label_room(rect, s));
        if (fitted.font.font->FontSize < std::round(nominal)) ++shrunk;
        if (fitted.text != label) {
          ++cut;
          EXPECT_EQ(fitted.font.font->FontSize, 9.0f) << "cut before the smallest size";
          ASSERT_TRUE(fitted.text.ends_with("…"));
          const std::string kept = fitted.text.substr(0, fitted.text.size() - 3);
          EXPECT_TRUE(label.starts_with(kept));
        }
        if (text_size(pixel_font(nominal), label).x <= label_room(rect, s)) {
          EXPECT_EQ(fitted.font.font->FontSize, std::round(nominal)) << "a fitting label shrank";
        }
        if (title) continue;
        gui_.begin_frame();
        pixel_button(*ImGui::GetWindowDrawList(), rect, label, ButtonLook::Dark, true, false, s);
        const Rect drawn = glyph_bounds(gui_.end_frame(), k_white);
        EXPECT_EQ(button_font_size(label, rect, s), fitted.font.size);
        EXPECT_GE(drawn.min.x, rect.min.x + 4 * fw - 0.5f);
        EXPECT_LE(drawn.max.x, rect.max.x - 4 * fw + 0.5f);
      }
    }
  }
  // The table reaches both remedies at every scale.
  EXPECT_GT(shrunk, 300);
  EXPECT_GT(cut, 100);
  std::printf("%d of 960 labels shrunk, %d cut\n", shrunk, cut);
}

// The event names of the screenshots, on the event button at 960 x 600 (room 214).
TEST_F(TextFit, LongEventNamesOnTheEventButton) {
  const Rect button{{0, 0}, {230, 36}};
  const float nominal = 0.42f * 36;
  const FittedText name29 = fit_text("Gran Evento de Verano Vantori", nominal, 214);
  EXPECT_EQ(name29.text, "Gran Evento de Verano Vantori");
  EXPECT_LE(name29.extent.x, 214.0f);
  EXPECT_LT(name29.font.font->FontSize, std::round(nominal));
  const std::string name73 =
      "Campeonato Internacional de Construcción Creativa de la Comunidad Vantori";
  const FittedText cut = fit_text(name73, nominal, label_room(button, 1.0f));
  EXPECT_EQ(cut.font.font->FontSize, 9.0f);
  EXPECT_TRUE(cut.text.starts_with("Campeonato Internacional"));
  EXPECT_TRUE(cut.text.ends_with("…"));
  EXPECT_LE(cut.extent.x, 214.0f);
  std::printf(
      "29 characters: %.0f px wide at %.0f px; 73 characters: \"%s\", %.0f px wide at %.0f px\n",
      name29.extent.x, name29.font.font->FontSize, cut.text.c_str(), cut.extent.x,
      cut.font.font->FontSize);
}

// The sign-in prompt's first lines at every scale: "Abre" and the address on one line when they
// fit, else the address whole on its own line, and cut with "…" on that line when it alone is
// wider than the card; never more than three lines.
TEST_F(TextFit, TheSignInAddressTakesOneLine) {
  const std::string addresses[] = {
      "https://www.microsoft.com/link",
      "http://127.0.0.1:47862/ms/device",
      "https://login.microsoftonline.com/common/oauth2/deviceauth?otc=VNTR2026",
      "https://example.test/" + std::string(300, 'x'),
      "https://example.test/a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g",
      "https://example.test/line\nbreak",
  };
  for (float s : {k_smallest_window_scale, 1.0f, 1.6f}) {
    const SizedFont font = pixel_font(12.0f * s);
    const float width = 230.0f * s;
    for (const std::string& address : addresses) {
      SCOPED_TRACE(address + " at s " + std::to_string(s));
      const std::string shown_address = on_one_line(address);
      const std::string opening = sign_in_opening(font, address, width);
      std::vector<std::string> lines;
      for (std::size_t at = 0; at <= opening.size();) {
        const std::size_t end = std::min(opening.find('\n', at), opening.size());
        lines.push_back(opening.substr(at, end - at));
        at = end + 1;
      }
      for (const std::string& line : lines) EXPECT_LE(text_size(font, line).x, width) << line;
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines.back(), "y escribe el código:");
      // ImGui draws the lines as they are: none of them is wrapped again.
      EXPECT_EQ(text_size(font, opening, width).y, text_size(font, opening).y);
      if (text_size(font, "Abre " + shown_address).x <= width) {
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Abre " + shown_address);
        continue;
      }
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], "Abre");
      if (text_size(font, shown_address).x <= width) {
        EXPECT_EQ(lines[1], shown_address);
        continue;
      }
      ASSERT_TRUE(lines[1].ends_with("…")) << lines[1];
      const std::string start = lines[1].substr(0, lines[1].size() - std::strlen("…"));
      EXPECT_TRUE(shown_address.starts_with(start)) << lines[1];
      // As much as fits: one more character would not.
      EXPECT_GT(text_size(font, shown_address.substr(0, start.size() + 1) + "…").x, width - 8.0f);
    }
  }
}

// The play panel at 860 x 540 shows "Abre" alone on the first line of the prompt.
TEST(SignInPrompt, TheAddressStandsWholeOnItsOwnLineAtTheSmallestWindow) {
  test::PanelHarness panel(k_smallest_window_scale);
  bake_pixel_fonts();
  panel.prompt = DeviceCodePrompt{"VNTR-2026", "https://www.microsoft.com/link"};
  const test::PanelFrame f = panel.frame();
  std::map<float, int> per_row;  // glyphs of the prompt's colour by their top
  for (const auto& q : f.quads)
    if (is_glyph(q) && from_imgui(q.color) == panel.palette.text_dim) ++per_row[q.min.y];
  ASSERT_GE(per_row.size(), 3u);
  auto line = per_row.begin();
  // Glyph tops differ within a line by a few pixels; the first line is "Abre", 4 glyphs.
  int first_line = 0;
  const float top = line->first;
  for (; line != per_row.end() && line->first < top + 12.0f * panel.s * 0.8f; ++line)
    first_line += line->second;
  EXPECT_EQ(first_line, 4);
}

// A 300-character user code (and a 300-character address) leaves the card as a short one
// does at each window size: the code on one line cut with "…", the account row in its place,
// every glyph inside the card's width.
TEST(SignInPrompt, ALongCodeAndAddressKeepTheirPlaceAtEveryWindowSize) {
  for (const auto& [w, h] : {std::pair{860.0f, 540.0f}, {960.0f, 600.0f}, {1536.0f, 960.0f}}) {
    SCOPED_TRACE(std::to_string(int(w)) + " x " + std::to_string(int(h)));
    test::PanelHarness panel(ui_scale(w, h));
    bake_pixel_fonts();
    const float fw = panel.fw();
    // The long address takes a line of its own, as any address too long beside "Abre" does.
    const std::string address = "https://www.microsoft.com/" + std::string(274, 'l');
    panel.prompt = DeviceCodePrompt{"VNTR-2026", address};
    panel.frame();
    const auto short_buttons = panel.frame().buttons(fw);
    std::string code;
    while (code.size() < 300) code += "ABCD-1234-";
    panel.prompt = DeviceCodePrompt{code, address};
    panel.frame();
    const test::PanelFrame f = panel.frame();
    const auto buttons = f.buttons(fw);
    ASSERT_EQ(buttons.size(), short_buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i)
      EXPECT_TRUE(buttons[i].rect == short_buttons[i].rect)
          << "button " << i << " moved from y " << short_buttons[i].rect.min.y << " to "
          << buttons[i].rect.min.y;
    Rect code_glyphs{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
    int code_count = 0;
    for (const auto& q : f.quads) {
      if (!is_glyph(q)) continue;
      EXPECT_GE(q.min.x, 0.0f);
      EXPECT_LE(q.max.x, panel.width()) << "a glyph past the card's edge";
      // The code's colour, above the account row's labels.
      if (from_imgui(q.color) != panel.palette.text || q.max.y > buttons.back().rect.min.y)
        continue;
      ++code_count;
      code_glyphs.min = {std::min(code_glyphs.min.x, q.min.x),
                         std::min(code_glyphs.min.y, q.min.y)};
      code_glyphs.max = {std::max(code_glyphs.max.x, q.max.x),
                         std::max(code_glyphs.max.y, q.max.y)};
    }
    EXPECT_GT(code_count, 10);
    EXPECT_LE(code_glyphs.height(), 26.0f * panel.s) << "the code takes more than one line";
  }
}

// A hover text begun inside an area without padding (as the card's content is) keeps the
// toolkit's margin between its frame and its glyphs, the same on the left as on the right and
// above as below, with and without descenders, spaces at its end or glyphs at all.
TEST_F(TextFit, HoverTextsKeepAnEvenMarginInsideAnAreaWithoutPadding) {
  for (const char* text : {"Cambiar de cuenta", "Modo claro", "https://github.com/vantori",
                           "Arrastra para girar ", "¿Jugar? ÑANDÚ", "qypg", ""}) {
    for (float padding : {0.0f, 3.0f}) {
      SCOPED_TRACE(std::string("\"") + text + "\", padding " + std::to_string(padding));
      for (int frame = 0; frame < 3; ++frame) {
        gui_.io().MousePos = {100, 100};
        apply_visuals(ImGui::GetStyle());
        gui_.begin_frame();
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding, padding));
        ImGui::BeginChild("card", ImVec2(300, 300));
        hover_text(text);
        ImGui::EndChild();
        ImGui::PopStyleVar();
        (void)gui_.end_frame();
      }
      const ImGuiWindow* tooltip = nullptr;
      for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) tooltip = w;
      ASSERT_NE(tooltip, nullptr);
      ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
      const ImDrawList& list = *tooltip->DrawList;
      for (const ImDrawVert& v : list.VtxBuffer) {
        if (v.col != IM_COL32(140, 140, 140, 255)) continue;  // the text's colour alone
        lo = {std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y)};
        hi = {std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y)};
      }
      const ImVec2 margin = hover_text_padding();
      EXPECT_GE(margin.x, 4.0f);
      if (*text == '\0') {
        EXPECT_EQ(lo.x, FLT_MAX) << "an empty text shows glyphs";
        continue;
      }
      ASSERT_LT(lo.x, hi.x);
      const float left = lo.x - tooltip->Pos.x, right = tooltip->Pos.x + tooltip->Size.x - hi.x;
      const float top = lo.y - tooltip->Pos.y, bottom = tooltip->Pos.y + tooltip->Size.y - hi.y;
      EXPECT_GE(left, margin.x) << "left";
      EXPECT_GE(top, margin.y) << "top";
      EXPECT_NEAR(left, right, 1.0f) << "left and right";
      EXPECT_NEAR(top, bottom, 1.0f) << "top and bottom";
    }
  }
}

}  // namespace
}  // namespace fit_test
}  // namespace vantori
