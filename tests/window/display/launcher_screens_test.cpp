// The real launcher under Xvfb: screenshots through VANTORI_SHOT with VANTORI_PREVIEW presets,
// checked at fixed pixels against the palette and the layout of a 960 x 600 window (scale 1,
// frame width 2), and kept in build/screens/ for anyone to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <optional>
#include <tuple>

#include "images/decode_image.hpp"
#include "main/launcher_app.hpp"
#include "main/screenshot_mode.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"
#include "state/shared_state.hpp"
#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/refusing_servers.hpp"
#include "support/window_harness.hpp"
#include "ui/launcher_screen_layout.hpp"
#include "ui/palette.hpp"
#include "ui/visuals.hpp"

namespace vantori {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel k_black_px{0, 0, 0, 255};

std::filesystem::path screens_dir() {
  return std::filesystem::path(VANTORI_BINARY_DIR) / "screens";
}

struct Shot {
  std::string name;           // file name in build/screens/, without ".png"
  std::string preview;        // VANTORI_PREVIEW
  std::string launcher_json;  // written before the start when not empty
};

// Every screenshot at once (each run waits 3 s for its picture): each launcher in a fresh HOME,
// all started together, then every picture read back.
std::map<std::string, RgbaImage> shoot_all(const std::vector<Shot>& shots) {
  std::filesystem::create_directories(screens_dir());
  std::vector<std::unique_ptr<test::TempDir>> homes;
  std::vector<std::unique_ptr<test::RunningChild>> children;
  for (const Shot& shot : shots) {
    homes.push_back(std::make_unique<test::TempDir>());
    const auto folder = homes.back()->path() / "Library/Application Support/VantoriLauncher";
    std::filesystem::create_directories(folder);
    if (!shot.launcher_json.empty()) std::ofstream(folder / "launcher.json") << shot.launcher_json;
    // Written in the run's own HOME and copied out after: the suite's tests run in processes
    // of their own, possibly at once, and each shoots every picture.
    const auto path = homes.back()->path() / "shot.png";
    children.push_back(std::make_unique<test::RunningChild>(
        std::vector<std::string>{VANTORI_LAUNCHER_PATH},
        std::map<std::string, std::optional<std::string>>{{"HOME", homes.back()->path().string()},
                                                          {"VANTORI_SHOT", path.string()},
                                                          {"VANTORI_PREVIEW", shot.preview}}));
  }
  std::map<std::string, RgbaImage> pictures;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(children[i]->wait(), 0) << shots[i].name << ": " << children[i]->output();
    const auto path = homes[i]->path() / "shot.png";
    const std::string bytes = test::read_file(path);
    std::error_code ignored;
    std::filesystem::copy_file(path, screens_dir() / (shots[i].name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    auto picture = decode_image(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (picture) pictures[shots[i].name] = std::move(*picture);
  }
  return pictures;
}

class LauncherScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::have_display()) return;
    Settings stored;
    stored.dark = false;
    stored.video = false;
    shots_ = shoot_all({
        {"sign-in", "still", ""},
        {"account", "still,account", ""},
        {"options", "still,options", ""},
        {"light", "still,light", ""},
        {"options-light", "still,options,light", ""},
        {"code", "still,account,code", ""},
        {"turn", "still,account,turn", ""},
        {"video", "", ""},
        {"stored-light", "", settings_to_json(stored)},
    });
  }
  static void TearDownTestSuite() { shots_.clear(); }

  // The picture of one run, 960 x 600.
  static const RgbaImage& picture(const std::string& name) {
    static const RgbaImage none;
    const auto it = shots_.find(name);
    EXPECT_NE(it, shots_.end()) << "no screenshot " << name << " in " << screens_dir();
    if (it == shots_.end()) return none;
    EXPECT_EQ(it->second.width, 960u);
    EXPECT_EQ(it->second.height, 600u);
    return it->second;
  }

  static inline std::map<std::string, RgbaImage> shots_;
};

Pixel px(const RgbaImage& image, int x, int y) {
  return test::pixel_at(image, std::uint32_t(x), std::uint32_t(y));
}

Pixel rgb(int r, int g, int b) {
  return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
}

#define EXPECT_PIXEL(image, x, y, want, tol)                                                    \
  EXPECT_TRUE(test::near_colour(px(image, x, y), want, tol))                                    \
      << "at (" << (x) << ", " << (y) << "): " << test::rgb_text(px(image, x, y)) << " wanted " \
      << test::rgb_text(want)

// What every screen has at 960 x 600: ad box, toggles, bottom bar and the card's left edge.
void expect_frame_of_the_screen(const RgbaImage& shot, bool dark, bool video) {
  // Ad box (704, 56)-(944, 216): black outline of 2 points.
  EXPECT_PIXEL(shot, 800, 56, k_black_px, 0);
  EXPECT_PIXEL(shot, 800, 215, k_black_px, 0);
  EXPECT_PIXEL(shot, 705, 130, k_black_px, 0);
  // Theme toggle (914, 16)-(944, 46), a Dark button; the icon's top row is transparent.
  EXPECT_PIXEL(shot, 929, 16, k_black_px, 0);
  if (dark) {
    EXPECT_PIXEL(shot, 929, 21, rgb(52, 52, 56), 2);
    EXPECT_PIXEL(shot, 921, 23, rgb(222, 222, 205), 2);  // moon
  } else {
    EXPECT_PIXEL(shot, 918, 20, rgb(255, 170, 0), 2);  // sun
  }
  // Video toggle (878, 16)-(908, 46): pause bars while it plays, the play triangle when not.
  EXPECT_PIXEL(shot, 893, 16, k_black_px, 0);
  if (video) {
    EXPECT_PIXEL(shot, 885, 24, rgb(255, 255, 255), 2);  // left pause bar, cell (1, 1)
  } else {
    EXPECT_PIXEL(shot, 888, 21, rgb(255, 255, 255), 2);  // play, cell (2, 0)
    EXPECT_PIXEL(shot, 885, 24, rgb(52, 52, 56), 2);
  }
  // Link buttons at x 8, 36 and 64, y 574 to 596: black outline, Dark light edge.
  for (int x : {8, 36, 64}) {
    EXPECT_PIXEL(shot, x, 585, k_black_px, 0);
    EXPECT_PIXEL(shot, x + 2, 585, rgb(80, 80, 86), 2);
  }
  // The card's box is 254 wide from x 113, centred on y 343.1, whatever its height.
  EXPECT_PIXEL(shot, 113, 343, k_black_px, 0);
  EXPECT_PIXEL(shot, 366, 343, k_black_px, 0);
  // Its light edge: white at alpha 40 over the glass in the dark theme, opaque in the light.
  if (!dark) {
    EXPECT_PIXEL(shot, 115, 343, rgb(255, 255, 255), 0);
  }
}

// Every screen with the theme and video setting it was shot with.
struct Screen {
  const char* shot;
  bool dark;
  bool video;
};

TEST_F(LauncherScreens, EveryScreenHasTheFrameOfItsSettings) {
  VANTORI_REQUIRE_DISPLAY();
  const Screen screens[] = {
      {"sign-in", true, false},  // the sign-in choices; the ad box shows the placeholder
      {"account", true, false},  // signed in
      {"options", true, false},        {"light", false, false},
      {"options-light", false, false}, {"code", true, false},  // event code entry
      {"turn", true, false},                                   // turned skin
      {"video", true, true},           // the video setting shows the pause icon
      {"stored-light", false, false},  // stored settings shown, not rewritten by the presets
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.shot);
    const auto& shot = picture(screen.shot);
    EXPECT_GT(shot.width, 0u);
    if (shot.width == 0) continue;
    expect_frame_of_the_screen(shot, screen.dark, screen.video);
  }
}

// The green "Listo" button and the RAM track somewhere in the card's column.
bool find_colour_in_card(const RgbaImage& shot, Pixel want, int& found_y) {
  for (int y = 120; y < 570; ++y) {
    if (test::near_colour(px(shot, 240, y), want, 1)) {
      found_y = y;
      return true;
    }
  }
  return false;
}

TEST_F(LauncherScreens, OptionsPageShowsListoBelowTheRamTrack) {
  VANTORI_REQUIRE_DISPLAY();
  struct Case {
    const char* shot;
    bool check_track;  // the RAM track's well (30, 30, 30), looked for in the dark theme
  };
  for (const Case& c : {Case{"options", true}, Case{"options-light", false}}) {
    SCOPED_TRACE(c.shot);
    const auto& shot = picture(c.shot);
    EXPECT_GT(shot.width, 0u);
    if (shot.width == 0) continue;
    int track_y = 0, listo_y = 0;
    // "Listo" in the Green look, below the track.
    EXPECT_TRUE(find_colour_in_card(shot, rgb(60, 133, 39), listo_y));
    if (c.check_track) {
      EXPECT_TRUE(find_colour_in_card(shot, rgb(30, 30, 30), track_y));
      EXPECT_GT(listo_y, track_y);
    }
  }
}

// What a server-fed screen shows: an active event's name, an ad's title, a sign-in prompt.
struct ServedTexts {
  std::optional<std::string> event_name;
  std::optional<std::string> ad_title;
  std::optional<DeviceCodePrompt> prompt;
  std::optional<std::string> install_dir;  // as a folder dialog may answer
};

void put_served_texts(LauncherApp& app, const ServedTexts& texts) {
  if (texts.install_dir) app.settings.install_dir = *texts.install_dir;
  if (texts.event_name) app.settings.event_code = "VERANO-2026";
  app.shared->with_lock([&](SharedFields& f) {
    f.busy = false;
    f.status_text.clear();
    f.error_text.reset();
    f.sign_in_prompt = texts.prompt;
    if (texts.event_name) {
      Event event;
      event.id = "verano_2026";
      event.name = *texts.event_name;
      f.active_event = std::pair{event, TextureHandle{}};
    }
    if (texts.ad_title) f.ads[1] = AdSlot{nullptr, *texts.ad_title, ""};
  });
}

const std::pair<int, int> k_three_sizes[] = {{860, 540}, {960, 600}, {1536, 960}};

// Runs the launcher in a real window of `size` with `preview`, calling `each_frame` after every
// frame's drawing; gives the picture of the last one.
std::expected<RgbaImage, std::string> run_launcher(
    std::pair<int, int> size, const char* preview,
    const std::function<void(LauncherApp&, int)>& before_frame,
    const std::function<void(LauncherApp&, int)>& after_frame = {}) {
  test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("VANTORI_PREVIEW", preview, 1);
  unsetenv("VANTORI_SHOT");
  set_config(test::refusing_servers());
  std::unique_ptr<LauncherApp> app;
  test::TestWindow window;
  window.width = size.first;
  window.height = size.second;
  window.on_create = [&](CreationContext& context) {
    app = std::make_unique<LauncherApp>(context.gui, false);
  };
  auto shot = test::capture_window(
      window,
      [&](FrameContext& frame, int n) {
        before_frame(*app, n);
        app->update_frame(frame);
        if (after_frame) after_frame(*app, n);
      },
      8);
  app.reset();
  set_config(default_config());
  unsetenv("VANTORI_PREVIEW");
  return shot;
}

// A 300-character user code and address, as a server may send them.
DeviceCodePrompt long_prompt() {
  std::string code;
  while (code.size() < 300) code += "ABCD-1234-";
  return {code, "https://www.microsoft.com/" + std::string(274, 'l')};
}

// A folder name of 200,000 characters in one-letter lines.
std::string folder_of_lines() {
  std::string folder;
  for (int i = 0; i < 100000; ++i) folder += "a\n";
  return folder;
}

// Screens with texts from the servers, at the three sizes, written to
// build/screens/<name>-<w>x<h>.png to be read: long event names (29 and 73 characters), one in
// Cyrillic and Greek with an emoji, a long ad title, the sign-in prompt with the test world's
// and Microsoft's addresses, with a 300-character code and with Arabic letters, an install
// folder of many lines.
TEST(ServedTextScreens, EveryServedTextIsShotAtTheThreeSizes) {
  VANTORI_REQUIRE_DISPLAY();
  // Shot name, VANTORI_PREVIEW, what the servers sent.
  const std::tuple<const char*, const char*, ServedTexts> screens[] = {
      {"event-29", "still,account", {"Gran Evento de Verano Vantori", std::nullopt, std::nullopt}},
      {"event-73",
       "still,account",
       {"Campeonato Internacional de Construcción Creativa de la Comunidad Vantori", std::nullopt,
        std::nullopt}},
      {"event-cyrillic-greek",
       "still,account",
       {"Летний ивент Θέρος 🎉 Ñandú", std::nullopt, std::nullopt}},
      {"ad-title-long",
       "still,account",
       {std::nullopt, "Torneo de arquitectura: ¡inscríbete antes del domingo y gana premios!",
        std::nullopt}},
      {"prompt-world",
       "still",
       {std::nullopt, std::nullopt,
        DeviceCodePrompt{"VNTR-2026", "http://127.0.0.1:47862/ms/device"}}},
      {"prompt-microsoft",
       "still",
       {std::nullopt, std::nullopt,
        DeviceCodePrompt{"VNTR-2026", "https://www.microsoft.com/link"}}},
      {"prompt-microsoft-long", "still", {std::nullopt, std::nullopt, long_prompt()}},
      {"prompt-arabic",
       "still",
       {std::nullopt, std::nullopt,
        DeviceCodePrompt{"يVNTR-ي2026ې", "https://www.microsoft.com/link"}}},
      {"options-folder-lines",
       "still,options",
       {std::nullopt, std::nullopt, std::nullopt, folder_of_lines()}},
  };
  const auto dir = screens_dir();
  std::filesystem::create_directories(dir);
  for (const auto& [screen, preview, texts] : screens) {
    for (const auto& size : k_three_sizes) {
      const std::string name = std::string(screen) + "-" + std::to_string(size.first) + "x" +
                               std::to_string(size.second);
      SCOPED_TRACE(name);
      auto shot =
          run_launcher(size, preview, [&](LauncherApp& app, int) { put_served_texts(app, texts); });
      ASSERT_TRUE(shot.has_value()) << shot.error();
      EXPECT_EQ(shot->width, std::uint32_t(size.first));
      (void)write_image_file(dir / (name + ".png"), *shot);
    }
  }
}

// The rectangle around every pixel where `a` and `b` differ, grown by `margin`; none when
// they are the same.
std::optional<Rect> differing_box(const RgbaImage& a, const RgbaImage& b, float margin) {
  std::optional<Rect> box;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::uint32_t x = 0; x < a.width; ++x) {
      if (test::pixel_at(a, x, y) == test::pixel_at(b, x, y)) continue;
      const ImVec2 p{float(x), float(y)};
      if (!box) box = Rect{p, p};
      box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y)};
      box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y)};
    }
  }
  if (box)
    box = Rect{{box->min.x - margin, box->min.y - margin},
               {box->max.x + margin, box->max.y + margin}};
  return box;
}

int differing_pixels(const RgbaImage& a, const RgbaImage& b, Rect within) {
  int n = 0;
  for (std::uint32_t y = std::uint32_t(std::max(0.0f, within.min.y));
       y <= std::uint32_t(within.max.y) && y < a.height; ++y)
    for (std::uint32_t x = std::uint32_t(std::max(0.0f, within.min.x));
         x <= std::uint32_t(within.max.x) && x < a.width; ++x)
      n += test::pixel_at(a, x, y) != test::pixel_at(b, x, y);
  return n;
}

// A server's event name and a folder as a file system may store it, with their accents as
// combining marks, are drawn as the same texts with the accented letters precomposed: compared
// where those accents are drawn (where the text with accents differs from the one without).
TEST(ServedTextScreens, DecomposedTextsDrawAsComposed) {
  VANTORI_REQUIRE_DISPLAY();
  const std::string decomposed = "E\u0301PICO N\u0303", composed = "ÉPICO Ñ", bare = "EPICO N";
  struct Place {
    const char* what;
    const char* shot;  // kept as build/screens/<shot>.png
    const char* preview;
    std::function<void(LauncherApp&, const std::string&)> put;
  };
  const Place places[] = {
      {"event button", "decomposed-event", "still,account",
       [](LauncherApp& app, const std::string& text) {
         put_served_texts(app, {text, std::nullopt, std::nullopt});
       }},
      {"folder box", "decomposed-folder", "still,options",
       [](LauncherApp& app, const std::string& text) {
         app.settings.install_dir = std::filesystem::path("/srv") / text;
         put_served_texts(app, {});
       }},
  };
  std::filesystem::create_directories(screens_dir());
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    std::map<std::string, RgbaImage> shots;
    for (const std::string& text : {decomposed, composed, bare}) {
      auto shot = run_launcher({960, 600}, place.preview,
                               [&](LauncherApp& app, int) { place.put(app, text); });
      ASSERT_TRUE(shot.has_value()) << shot.error();
      shots[text] = std::move(*shot);
    }
    const auto accents = differing_box(shots[composed], shots[bare], 12);
    ASSERT_TRUE(accents.has_value()) << "the accents are not drawn";
    EXPECT_LT(accents->width(), 250.0f) << "more than the text differs";
    EXPECT_LT(accents->height(), 60.0f) << "more than the text differs";
    EXPECT_EQ(differing_pixels(shots[decomposed], shots[composed], *accents), 0)
        << "around (" << accents->min.x << ", " << accents->min.y << ")-(" << accents->max.x << ", "
        << accents->max.y << ")";
    (void)write_image_file(screens_dir() / (std::string(place.shot) + ".png"), shots[decomposed]);
  }
}

// The sign-in card keeps its place with a 300-character code and address: the logo above it and
// the bottom bar below show the same pixels as with a short code, at each window size.
TEST(ServedTextScreens, ALongSignInCodeLeavesTheLogoAndTheBottomBarAlone) {
  VANTORI_REQUIRE_DISPLAY();
  for (const auto& size : k_three_sizes) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    std::optional<RgbaImage> shots[2];
    const DeviceCodePrompt prompts[] = {{"VNTR-2026", long_prompt().verification_uri},
                                        long_prompt()};
    for (int i = 0; i < 2; ++i) {
      const ServedTexts texts{std::nullopt, std::nullopt, prompts[i]};
      auto shot =
          run_launcher(size, "still", [&](LauncherApp& app, int) { put_served_texts(app, texts); });
      ASSERT_TRUE(shot.has_value()) << shot.error();
      shots[i] = std::move(*shot);
    }
    const float s =
        std::min(1.6f, std::max(0.8f, std::min(size.first / 960.0f, size.second / 600.0f)));
    // Rows of the logo (down to its bottom at 12·s + 104·s) and of the bottom bar (30·s), left
    // half.
    const int logo_bottom = int(std::floor(116.0f * s)) - 1;
    const int bar_top = int(std::ceil(float(size.second) - 30.0f * s));
    int differing = 0;
    for (int y = 0; y < size.second; ++y) {
      if (y > logo_bottom && y < bar_top) continue;
      for (int x = 0; x < size.first / 2; ++x)
        differing += px(*shots[0], x, y) != px(*shots[1], x, y);
    }
    EXPECT_EQ(differing, 0) << "pixels of the logo or the bottom bar changed";
  }
}

// The launcher's open tooltip: its frame and the box around its text's glyphs.
struct OpenHoverText {
  Rect frame;
  Rect text{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
};

std::optional<OpenHoverText> open_hover_text() {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!(w->Flags & ImGuiWindowFlags_Tooltip) || !w->Active) continue;
    OpenHoverText open{{w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}}};
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
      if (v.col != IM_COL32(140, 140, 140, 255)) continue;  // the hover text's colour
      open.text.min = {std::min(open.text.min.x, v.pos.x), std::min(open.text.min.y, v.pos.y)};
      open.text.max = {std::max(open.text.max.x, v.pos.x), std::max(open.text.max.y, v.pos.y)};
    }
    return open;
  }
  return std::nullopt;
}

// Hover texts of the screen's top right, of the bottom bar and of the card (the skin view, the
// event button, "Salir") keep the toolkit's pop-up margin inside their frame at every size.
TEST(HoverTexts, KeepTheirMarginInsideTheirFrameInEveryAreaAtEverySize) {
  VANTORI_REQUIRE_DISPLAY();
  struct Target {
    const char* what;
    const char* file;  // build/screens/hover-<file>-<w>x<h>.png
    // Where the pointer goes, from the frame's layout and the panel's measured places.
    std::function<ImVec2(const LauncherScreenLayout&)> at;  // card_content ends at the content
  };
  const Target targets[] = {
      {"theme toggle", "theme",
       [](const LauncherScreenLayout& l) { return l.theme_toggle.center(); }},
      {"link button", "link",
       [](const LauncherScreenLayout& l) { return l.link_buttons[0].center(); }},
      {"Salir", "salir",
       [](const LauncherScreenLayout& l) {
         // The account row ends the card's content, whose measured height is the card's less
         // its two margins.
         const float bottom = l.card_content.min.y + l.card_content.height();
         return ImVec2(l.card_content.min.x + 0.75F * l.card_inner_width, bottom - 15.0F * l.s);
       }},
      {"event button", "event",
       [](const LauncherScreenLayout& l) {
         // Below the skin view (36 texels of round(4·s)), the name and "Premium" lines.
         const float px = std::round(4.0F * l.s);
         return ImVec2(l.card_content.center().x, l.card_content.min.y + 36.0F * px + 6.0F * l.s +
                                                      16.0F * l.s + 11.0F * l.s + 10.0F * l.s +
                                                      8.0F * l.s + 18.0F * l.s);
       }},
  };
  const ImVec2 margin = hover_text_padding();
  for (const auto& size : k_three_sizes) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(target.what) + " at " + std::to_string(size.first));
      std::optional<OpenHoverText> seen;
      const ServedTexts texts{"Gran Evento de Verano Vantori", std::nullopt, std::nullopt};
      auto shot = run_launcher(
          size, "still,account",
          [&](LauncherApp& app, int n) {
            put_served_texts(app, texts);
            if (n < 2) return;
            const Rect screen{{0, 0}, {float(size.first), float(size.second)}};
            auto l = launcher_screen_layout(screen, app.frame_aspect, {900, 319}, app.card_height);
            l.card_content.max.y = l.card_content.min.y + app.card_height - 2.0F * l.card_margin;
            const ImVec2 p = target.at(l);
            test::move_pointer(p.x, p.y);
          },
          [&](LauncherApp&, int) { seen = open_hover_text(); });
      ASSERT_TRUE(shot.has_value()) << shot.error();
      std::filesystem::create_directories(screens_dir());
      (void)write_image_file(
          screens_dir() / ("hover-" + std::string(target.file) + "-" + std::to_string(size.first) +
                           "x" + std::to_string(size.second) + ".png"),
          *shot);
      EXPECT_TRUE(seen.has_value()) << "no hover text open";
      if (!seen) continue;
      EXPECT_LT(seen->text.min.x, seen->text.max.x) << "the hover text shows no glyphs";
      EXPECT_GE(seen->text.min.x - seen->frame.min.x, margin.x) << "left";
      EXPECT_GE(seen->text.min.y - seen->frame.min.y, margin.y) << "top";
      EXPECT_GE(seen->frame.max.x - seen->text.max.x, margin.x - 1.0F) << "right";
      EXPECT_GE(seen->frame.max.y - seen->text.max.y, margin.y - 1.0F) << "bottom";
      // The margins as the picture shows them: the text's lit pixels inside the frame.
      Rect ink{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
      for (int y = int(seen->frame.min.y); y < int(seen->frame.max.y); ++y) {
        for (int x = int(seen->frame.min.x); x < int(seen->frame.max.x); ++x) {
          if (x < 0 || y < 0 || x >= size.first || y >= size.second) continue;
          // Exactly the text's colour (two-level glyphs): the rounded corners show what lies
          // behind, a hovered grey button among it.
          if (!test::near_colour(px(*shot, x, y), rgb(140, 140, 140), 2)) continue;
          ink.min = {std::min(ink.min.x, float(x)), std::min(ink.min.y, float(y))};
          ink.max = {std::max(ink.max.x, float(x + 1)), std::max(ink.max.y, float(y + 1))};
        }
      }
      ASSERT_LT(ink.min.x, ink.max.x) << "no lit pixels of the hover text in the picture";
      const float left = ink.min.x - seen->frame.min.x, right = seen->frame.max.x - ink.max.x;
      const float top = ink.min.y - seen->frame.min.y, bottom = seen->frame.max.y - ink.max.y;
      EXPECT_NEAR(left, right, 1.0F) << "left and right margins in the picture";
      EXPECT_NEAR(top, bottom, 1.0F) << "top and bottom margins in the picture";
      std::printf("%s at %d x %d: margins left %.0f right %.0f top %.0f bottom %.0f\n", target.what,
                  size.first, size.second, left, right, top, bottom);
    }
  }
}

}  // namespace
}  // namespace vantori
