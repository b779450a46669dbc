// However long a text is, what is drawn of it stays within its room and within the draw list's
// 65,536 vertices (ImGui's 16-bit indices): every kind of text drawing of the screens with texts
// of up to 10 MiB, as servers and programs may write them. Control characters other than the
// line feed are not drawn. Drawn headless with the pixel font baked as the window bakes it; the
// frames end without ImGui's render, whose check of the limit would abort the test.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/pointer.hpp"
#include "support/headless_imgui.hpp"
#include "text/drawn_text.hpp"
#include "ui/pixel_widgets.hpp"
#include "ui/visuals.hpp"

namespace vantori {
namespace bound_test {
namespace {

using test::HeadlessImGui;

constexpr int k_vertex_limit = 1 << 16;
// One text with its shadow at the drawing bound, and a button's or tooltip's frame beside it.
constexpr int k_text_budget = 2 * 4 * int(k_max_drawn_characters) + 256;

std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

struct LongText {
  const char* what;
  std::string text;
};

// The texts of the faults seen (an error body, a line of Java's output) and the shapes that
// cost most: many lines, zero-width marks, broken bytes, emoji, control characters.
std::vector<LongText> long_texts() {
  // Thirty different marks on each letter: composing joins at most one of them to it.
  const std::string marks =
      "\u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u0309\u030A\u030B\u030C\u0323\u0324"
      "\u0325\u0326\u0327\u0328\u032D\u032E\u0330\u0331\u0332\u0333\u0334\u0335\u0336\u0337"
      "\u0338\u0339";
  std::string marked;
  for (int letter = 0; letter < 1000; ++letter) marked += "a" + marks;
  return {
      {"an error body of 20,000 bytes", "HTTP 500: " + repeated("Internal Server Error. ", 20000)},
      {"Java's first line of 60,000 bytes", "Java no arranca: " + std::string(60000, 'x')},
      {"10 MiB of words", repeated("palabra ", 10 << 20)},
      {"100,000 lines", repeated("a\n", 200000)},
      {"1,000 letters with 30 marks each", marked},
      {"60,000 broken bytes", std::string(60000, '\xff')},
      {"20,000 emoji", repeated("🎉", 80000)},
      {"Cyrillic", repeated("Летний ивент ", 60000)},
      {"control characters", repeated("\t\r\x01\x1b\x7f\u0085", 60000)},
  };
}

// The most vertices any one window's draw list holds at this point of the frame.
int most_vertices() {
  int most = 0;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active || w->WasActive) most = std::max(most, w->DrawList->VtxBuffer.Size);
  return most;
}

class TextBound : public ::testing::Test {
 protected:
  void SetUp() override { test::bake_pixel_fonts(); }

  // Draws one frame with `draw` and gives the most vertices of one draw list in it; the frame
  // ends without rendering.
  int vertices_of(const std::function<void()>& draw) {
    gui_.begin_frame();
    draw();
    const int most = most_vertices();
    ImGui::End();
    ImGui::EndFrame();
    return most;
  }

  HeadlessImGui gui_{{960, 600}};
};

struct Helper {
  const char* what;
  std::function<void(const std::string&)> draw;
};

// Every way the screens draw a text, at the card's width of scale 1.
std::vector<Helper> helpers() {
  const Rect button{{100, 100}, {330, 136}};
  return {
      {"paint_text",
       [](const std::string& t) {
         paint_text(*ImGui::GetWindowDrawList(), pixel_font(11.0f), {100, 100}, k_white, t);
       }},
      {"paint_text wrapped",
       [](const std::string& t) {
         paint_text(*ImGui::GetWindowDrawList(), pixel_font(10.0f), {100, 100}, k_white, t, 230);
       }},
      {"shadow_text",
       [](const std::string& t) {
         ImGui::BeginChild("card", {230, 500});
         shadow_text(true, t, k_white, 10.0f, 2.0f);
         ImGui::EndChild();
       }},
      {"fitted_shadow_text",
       [](const std::string& t) {
         ImGui::BeginChild("card", {230, 500});
         fitted_shadow_text(true, t, k_white, 26.0f, 2.0f);
         ImGui::EndChild();
       }},
      {"pixel_button",
       [button](const std::string& t) {
         pixel_button(*ImGui::GetWindowDrawList(), button, t, ButtonLook::Dark, true, false, 1.0f);
       }},
      {"fit_text and paint_text (the ad title)",
       [](const std::string& t) {
         const FittedText title = fit_text(t, 11.0f, 224.0f);
         ImDrawList& painter = *ImGui::GetWindowDrawList();
         paint_text(painter, title.font, {101, 101}, k_black, title.text);
         paint_text(painter, title.font, {100, 100}, k_white, title.text);
       }},
      {"hover_text", [](const std::string& t) { hover_text(t.c_str()); }},
      {"show_hover_text", [](const std::string& t) { show_hover_text(t); }},
  };
}

TEST_F(TextBound, NoTextPushesADrawListPastItsVertices) {
  for (const LongText& text : long_texts()) {
    for (const Helper& helper : helpers()) {
      SCOPED_TRACE(std::string(helper.what) + " with " + text.what);
      const int vertices = vertices_of([&] { helper.draw(text.text); });
      EXPECT_LT(vertices, k_vertex_limit);
      EXPECT_LE(vertices, k_text_budget);
    }
  }
}

// The texts of one card at once, each at its worst: the player's name, the event button, the
// status and the error with their shadows.
TEST_F(TextBound, ACardOfLongTextsStaysWithinOneDrawList) {
  for (const LongText& text : long_texts()) {
    SCOPED_TRACE(text.what);
    const int vertices = vertices_of([&] {
      ImGui::BeginChild("card", {230, 560});
      shadow_text(true, text.text, k_white, 16.0f, 2.0f);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      pixel_button(*ImGui::GetWindowDrawList(), {at, {at.x + 230, at.y + 36}}, text.text,
                   ButtonLook::Dark, true, false, 1.0f);
      ImGui::Dummy({230, 36});
      shadow_text(true, text.text, k_white, 10.0f, 2.0f);
      shadow_text(true, text.text, k_white, 10.0f, 2.0f);
      ImGui::EndChild();
    });
    EXPECT_LT(vertices, k_vertex_limit);
  }
}

// A long text in a room of a few lines: as many lines as it may take, the last one ending in
// "…" after a start of the text; a text that fits is left whole.
TEST_F(TextBound, AWrappedTextIsCutToItsLines) {
  const std::string short_error = "HTTP 404: not found";
  for (float s : {860.0f / 960.0f, 1.0f, 1.6f}) {
    const SizedFont font = pixel_font(10.0f * s);
    const float width = 230.0f * s, line = text_size(font, "").y;
    EXPECT_EQ(cut_to_lines(font, short_error, width, 4), short_error);
    for (const LongText& text : long_texts()) {
      for (std::size_t lines : {std::size_t(1), std::size_t(4)}) {
        SCOPED_TRACE(std::string(text.what) + " in " + std::to_string(lines) + " lines at s " +
                     std::to_string(s));
        const std::string shown = cut_to_lines(font, text.text, width, lines);
        ASSERT_TRUE(shown.ends_with("…"));
        EXPECT_TRUE(text.text.starts_with(shown.substr(0, shown.size() - 3)));
        const float height = text_size(font, shown, width).y;
        EXPECT_LE(height, float(lines) * line + 0.5f);
        // The room is used: a text of words fills every line of it.
        if (std::string_view(text.what).starts_with("an error body")) {
          EXPECT_GT(height, float(lines - 1) * line + 0.5f);
        }
      }
    }
  }
}

// The error line's row is as high as its lines, however long the text.
TEST_F(TextBound, TheRowOfACutTextIsAsHighAsItsLines) {
  for (const LongText& text : long_texts()) {
    SCOPED_TRACE(text.what);
    float height = 0;
    (void)vertices_of([&] {
      ImGui::BeginChild("card", {230, 500});
      shadow_text(true, text.text, k_white, 10.0f, 2.0f, 4);
      height = ImGui::GetItemRectSize().y;
      ImGui::EndChild();
    });
    EXPECT_LE(height, 4 * text_size(pixel_font(10.0f), "").y);
  }
}

// Tabs, carriage returns, escapes and the other control characters but the line feed leave no
// glyph and no room: the text draws as it would without them.
TEST_F(TextBound, ControlCharactersAreNotDrawn) {
  const std::string plain = "abc de\nfgh";
  std::string controlled =
      "a\tb\rc\x01 d\x1b\x7f"
      "e\n\u0085f\u009fg\x08h";
  controlled += '\0';
  auto glyphs_of = [&](std::string_view text) {
    gui_.begin_frame();
    paint_text(*ImGui::GetWindowDrawList(), pixel_font(12.0f), {10, 10}, k_white, text);
    std::vector<std::pair<float, float>> at;
    for (const test::DrawnQuad& q : gui_.end_frame())
      if (q.texture == HeadlessImGui::k_font_texture) at.emplace_back(q.min.x, q.min.y);
    return at;
  };
  const auto expected = glyphs_of(plain);
  EXPECT_EQ(expected.size(), 8u);
  EXPECT_EQ(glyphs_of(controlled), expected);
  EXPECT_EQ(text_size(pixel_font(12.0f), controlled).x, text_size(pixel_font(12.0f), plain).x);
}

}  // namespace
}  // namespace bound_test
}  // namespace vantori
