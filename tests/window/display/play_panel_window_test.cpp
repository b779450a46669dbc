// The play panel in the real launcher window, driven through the X server like a player:
// offline sign-in with "Entrar" and Enter, "Salir", an event code against a local event
// server, the popup, "Jugar" and the Microsoft prompt. Screenshots go to build/screens/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include "play_panel_driver.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"
#include "support/test_world.hpp"
#include "support/window_harness.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;
using test::LauncherDriver;

const bool k_no_browser = [] { return ::setenv("BROWSER", "true", 1) == 0; }();

// Where the card's columns are at a window size: the card is 230·s wide around x = W/4.
struct CardColumns {
  float s;
  int left_x, right_x, centre_x, min_run;
  explicit CardColumns(int w, int h) : s(ui_scale(float(w), float(h))) {
    const float fw = frame_width(s);
    const float left = float(w) / 4 - 115 * s;
    left_x = int(left + 2 * fw + 1);  // inside a button's fill, left of its label
    right_x = int(left + 230 * s - 2 * fw - 2);
    centre_x = int(float(w) / 4);
    min_run = int(10 * s);
  }
};

// A local world for the launcher: every server it may ask, answering 404 unless told.
class PanelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) old_home_ = h;
    ::setenv("HOME", home_.path().c_str(), 1);
    Config c = default_config();
    for (std::string* server :
         {&c.asset_server, &c.event_server, &c.ms_identity, &c.xbl_auth, &c.xsts, &c.mc_services,
          &c.mojang_api, &c.session_server, &c.version_manifest, &c.runtime_meta, &c.asset_objects,
          &c.fabric_meta, &c.curseforge_files})
      *server = server_.url();
    c.fabric_maven = server_.url("/");
    c.default_skin = server_.url("/skin.png");
    c.connect_timeout = 5s;
    c.read_timeout = 10s;
    c.retry_pauses = {10ms, 20ms};
    c.second = 20ms;
    set_config(c);
    // A folder is chosen already, so "Jugar" asks no dialog.
    Settings seeded;
    seeded.install_dir = home_.path() / "install";
    seeded.video = false;  // a still background keeps the frames cheap
    save_settings(seeded);
  }
  void TearDown() override {
    if (old_home_)
      ::setenv("HOME", old_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  static std::optional<Settings> saved() {
    const std::string text = test::read_file(settings_path());
    return text.empty() ? std::nullopt : parse_settings(text);
  }

  test::TempDir home_;
  std::optional<std::string> old_home_;
  test::TestServer server_;
};

// A row inside the skin view: halfway between the card's top edge and the code field.
int left_skin_y(const RgbaImage& shot, const CardColumns& at) {
  const auto runs = test::column_runs(shot, at.left_x, at.min_run);
  return runs.empty() ? 0 : runs.front().y0 - int(90 * at.s);
}

std::string name_of(const std::optional<Account>& a) {
  return a ? account_name(*a) : std::string("(none)");
}

// A 64 x 64 skin in plain colours with a texel pattern, so every face reads on screen: hair,
// face with eyes, shirt, arms, trousers; the outer layer is left transparent.
RgbaImage test_skin() {
  RgbaImage skin{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
  auto fill = [&](int x0, int y0, int x1, int y1, std::array<int, 3> c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const int shade = (x + y) % 2 == 0 ? 100 : 88;  // percent
        std::uint8_t* p = &skin.pixels[std::size_t(y * 64 + x) * 4];
        for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(c[std::size_t(k)] * shade / 100);
        p[3] = 255;
      }
  };
  const std::array<int, 3> tone{232, 180, 140}, hair{90, 56, 30}, shirt{40, 170, 170},
      trousers{50, 60, 160};
  fill(0, 0, 32, 16, tone);
  fill(0, 0, 32, 10, hair);  // the top and the upper part of every side
  fill(8, 0, 16, 8, hair);
  fill(8, 10, 16, 16, tone);  // the face
  fill(9, 12, 11, 13, {255, 255, 255});
  fill(13, 12, 15, 13, {255, 255, 255});
  fill(10, 12, 11, 13, {40, 40, 200});
  fill(13, 12, 14, 13, {40, 40, 200});
  fill(16, 16, 40, 32, shirt);
  fill(40, 16, 56, 32, tone);
  fill(32, 48, 48, 64, tone);
  fill(0, 16, 16, 32, trousers);
  fill(16, 48, 32, 64, trousers);
  return skin;
}

void answer_event(test::TestServer& server) {
  server.on("POST", "/v1/redeem", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id":"verano24","name":"Verano","pack":{"url":"http://127.0.0.1:1/p"}})",
                    "application/json");
  });
}

TEST_F(PanelWindow, OfflineSignInEventCodeJugarAndSalirAtScaleOne) {
  VANTORI_REQUIRE_DISPLAY();
  answer_event(server_);
  const CardColumns at(960, 600);
  const std::string ran = test::run_launcher(960, 600, [&](LauncherDriver& d) {
    auto shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_choices_1.0");
    auto left = test::column_runs(shot, at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"grey", "field", "disabled", "grey"}));
    const int field_y = left[1].middle(), entrar_y = left[2].middle();

    d.click(at.centre_x, field_y);
    d.type("ab");
    shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_name_rule_1.0");
    left = test::column_runs(shot, at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"grey", "field", "disabled", "grey"}));
    d.key("BackSpace");
    d.key("BackSpace");
    d.type("Steve");
    EXPECT_EQ(d.probe().offline_name_input, "Steve");
    shot = d.screenshot();
    left = test::column_runs(shot, at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"grey", "field", "grey", "grey"}));
    d.click(at.centre_x, left[2].middle());  // "Entrar", below where it stood with the rule
    EXPECT_GT(left[2].y0, entrar_y - 30);
    ASSERT_TRUE(d.wait_until([](const auto& p) { return p.settings.account.has_value(); }));
    EXPECT_EQ(name_of(d.probe().settings.account), "Steve");
    const auto stored = saved();
    ASSERT_TRUE(stored && stored->account);
    EXPECT_EQ(account_name(*stored->account), "Steve");
    struct stat st {};
    ASSERT_EQ(::stat(settings_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The figure, and a drag of 100 points to the right turns it by 1.5 radians.
    d.give_skin(test_skin());
    d.rest_pointer();
    shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_account_1.0");
    const float yaw = d.probe().skin_yaw;
    d.drag(at.centre_x - 50, left_skin_y(shot, at), 100);
    EXPECT_NEAR(d.probe().skin_yaw - yaw, 1.5f, 0.05f);
    d.rest_pointer();
    LauncherDriver::save(d.screenshot(), "play_panel_turned_1.0");
    left = test::column_runs(shot, at.left_x, at.min_run);
    auto right = test::column_runs(shot, at.right_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"field", "green", "grey"}));
    ASSERT_EQ(test::kinds(right), (std::vector<std::string>{"disabled", "green", "grey"}));

    // An event code with spaces around it, sent trimmed; stored once the server accepted it.
    d.click(at.centre_x - 40, left[0].middle());
    d.type("  VERANO24 ");
    shot = d.screenshot();
    right = test::column_runs(shot, at.right_x, at.min_run);
    ASSERT_EQ(test::kinds(right), (std::vector<std::string>{"grey", "green", "grey"}));
    d.click(at.right_x - 20, right[0].middle());  // "Usar"
    ASSERT_TRUE(d.wait_until([](const auto& p) { return p.settings.event_code.has_value(); }));
    EXPECT_EQ(*d.probe().settings.event_code, "VERANO24");
    ASSERT_EQ(server_.request_count("/v1/redeem"), 1u);
    EXPECT_EQ(server_.requests().back().body, R"({"code":"VERANO24"})");
    ASSERT_TRUE(d.wait_until([](const auto& p) { return p.active_event_name == "Verano"; }));
    d.rest_pointer();
    shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_event_1.0");
    left = test::column_runs(shot, at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"dark", "green", "grey"}));

    d.click(at.centre_x, left[0].middle());  // the event button opens the popup
    EXPECT_TRUE(d.probe().event_popup_open);
    d.rest_pointer();
    shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_popup_1.0");
    left = test::column_runs(shot, at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"field", "grey", "green", "grey"}));
    d.click(at.left_x + 20, left[1].middle());  // "Cancelar"
    EXPECT_FALSE(d.probe().event_popup_open);
    EXPECT_EQ(*d.probe().settings.event_code, "VERANO24");

    // "Jugar": the Play road starts (and fails here, the world has no game).
    shot = d.screenshot();
    left = test::column_runs(shot, at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"dark", "green", "grey"}));
    d.click(at.centre_x, left[1].middle());
    EXPECT_TRUE(
        d.wait_until([](const auto& p) { return p.error_text.has_value() && !p.busy; }, 60s));
    d.rest_pointer();
    LauncherDriver::save(d.screenshot(), "play_panel_play_failed_1.0");

    right = test::column_runs(d.screenshot(), at.right_x, at.min_run);
    ASSERT_EQ(test::kinds(right), (std::vector<std::string>{"dark", "green", "grey"}));
    d.click(at.right_x - 20, right[2].middle());  // "Salir"
    ASSERT_TRUE(d.wait_until([](const auto& p) { return !p.settings.account.has_value(); }));
    EXPECT_FALSE(saved()->account);
    d.frames(3);
    left = test::column_runs(d.screenshot(), at.left_x, at.min_run);
    // The name field keeps "Steve", so "Entrar" is enabled at once.
    EXPECT_EQ(test::kinds(left), (std::vector<std::string>{"grey", "field", "grey", "grey"}));
  });
  EXPECT_EQ(ran, "");
}

// The small and the large end of the scale, one in each theme: Enter signs in, the stored
// event shows its button, the button opens the popup.
TEST_F(PanelWindow, EnterSignsInAndThePopupOpensAtTheScaleEnds) {
  VANTORI_REQUIRE_DISPLAY();
  answer_event(server_);
  struct Case {
    int w, h;
    bool dark;
    const char* suffix;
  };
  for (const Case c : {Case{768, 480, true, "0.8"}, Case{1536, 960, false, "1.6_light"}}) {
    SCOPED_TRACE(c.suffix);
    Settings seeded = *saved();
    seeded.account.reset();
    seeded.dark = c.dark;
    seeded.event_code = "VERANO24";
    save_settings(seeded);
    const CardColumns at(c.w, c.h);
    const std::string ran = test::run_launcher(c.w, c.h, [&](LauncherDriver& d) {
      auto shot = d.screenshot();
      LauncherDriver::save(shot, std::string("play_panel_choices_") + c.suffix);
      auto left = test::column_runs(shot, at.left_x, at.min_run);
      ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"grey", "field", "disabled", "grey"}));
      d.click(at.centre_x, left[1].middle());
      d.type("Alex_99");
      LauncherDriver::save(d.screenshot(), std::string("play_panel_name_") + c.suffix);
      d.key("Return");
      ASSERT_TRUE(d.wait_until([](const auto& p) { return p.settings.account.has_value(); }));
      EXPECT_EQ(name_of(saved()->account), "Alex_99");

      // The stored code's button ("Cargando evento..." until the start-up worker applied it).
      d.give_skin(test_skin());
      d.rest_pointer();
      shot = d.screenshot();
      LauncherDriver::save(shot, std::string("play_panel_account_") + c.suffix);
      left = test::column_runs(shot, at.left_x, at.min_run);
      ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"dark", "green", "grey"}));
      d.click(at.centre_x, left[0].middle());
      d.rest_pointer();
      shot = d.screenshot();
      LauncherDriver::save(shot, std::string("play_panel_popup_") + c.suffix);
      left = test::column_runs(shot, at.left_x, at.min_run);
      ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"field", "grey", "green", "grey"}));
      // "Quitar evento" goes back to the community pack: the code entry shows again.
      d.click(at.right_x - 10, left[1].middle());
      ASSERT_TRUE(d.wait_until([](const auto& p) { return !p.settings.event_code; }));
      EXPECT_FALSE(saved()->event_code);
      d.frames(3);
      left = test::column_runs(d.screenshot(), at.left_x, at.min_run);
      EXPECT_EQ(test::kinds(left), (std::vector<std::string>{"field", "green", "grey"}));
    });
    EXPECT_EQ(ran, "");
  }
}

TEST_F(PanelWindow, MicrosoftSignInShowsThePromptUntilTheCodeExpires) {
  VANTORI_REQUIRE_DISPLAY();
  server_.on(
      "POST", "/consumers/oauth2/v2.0/devicecode",
      [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"user_code":"KX7P-Q2WM","device_code":"dev","verification_uri":"https://www.microsoft.com/link","expires_in":900,"interval":1})",
            "application/json");
      });
  // Shared with the handler, which the server (the fixture's) may run after this body's end.
  const auto expire = std::make_shared<std::atomic<bool>>(false);
  server_.on("POST", "/consumers/oauth2/v2.0/token",
             [expire](const httplib::Request&, httplib::Response& res) {
               res.status = 400;
               res.set_content(*expire ? R"({"error":"expired_token"})"
                                       : R"({"error":"authorization_pending"})",
                               "application/json");
             });
  const CardColumns at(960, 600);
  const std::string ran = test::run_launcher(960, 600, [&](LauncherDriver& d) {
    auto left = test::column_runs(d.screenshot(), at.left_x, at.min_run);
    ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"grey", "field", "disabled", "grey"}));
    d.click(at.centre_x, left[0].middle());
    ASSERT_TRUE(d.wait_until([](const auto& p) { return p.sign_in_prompt; }));
    d.rest_pointer();
    auto shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_prompt_1.0");
    // Only the account row is left, and it is disabled while the sign-in runs.
    EXPECT_EQ(test::kinds(test::column_runs(shot, at.left_x, at.min_run)),
              (std::vector<std::string>{"disabled"}));
    *expire = true;
    ASSERT_TRUE(d.wait_until([](const auto& p) { return !p.busy && !p.sign_in_prompt; }));
    EXPECT_TRUE(d.probe().error_text.has_value());
    d.rest_pointer();
    shot = d.screenshot();
    LauncherDriver::save(shot, "play_panel_sign_in_failed_1.0");
    EXPECT_EQ(test::kinds(test::column_runs(shot, at.left_x, at.min_run)),
              (std::vector<std::string>{"grey", "field", "disabled", "grey"}));
  });
  EXPECT_EQ(ran, "");
}

// Where the card and its error line lie in a screenshot at a window size, against the screen's
// layout: the card's box between the logo and the bottom bar, the error's glyphs inside it in
// at most four lines.
void expect_error_in_its_card(const RgbaImage& shot, int w, int h) {
  const float s = ui_scale(float(w), float(h)), fw = frame_width(s);
  const float box_left = float(w) / 4 - 127 * s, box_right = box_left + 254 * s;
  // The longest black run of a column inside the box's left outline is the box's height.
  const int x = int(box_left + fw / 2);
  int top = 0, bottom = 0;
  for (int y = 0, run = 0; y < h; ++y) {
    run = test::pixel_at(shot, std::uint32_t(x), std::uint32_t(y)) ==
                  std::array<std::uint8_t, 4>{0, 0, 0, 255}
              ? run + 1
              : 0;
    if (run > bottom - top) top = y + 1 - run, bottom = y + 1;
  }
  const float logo_bottom = 12 * s + 294 * s * 319 / 900, bar_top = float(h) - 30 * s;
  EXPECT_GE(float(bottom - top), 300 * s - 2) << "no card box in column " << x;
  EXPECT_GE(float(top), logo_bottom - 1) << "the card reaches into the logo";
  EXPECT_LE(float(bottom), bar_top + 1) << "the card reaches into the bottom bar";
  // The error's colour, exactly (two-level glyphs): inside the box only, a few lines high.
  int first_row = h, last_row = -1, inside = 0, outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int px = 0; px < w; ++px) {
      if (test::pixel_at(shot, std::uint32_t(px), std::uint32_t(y)) !=
          std::array<std::uint8_t, 4>{255, 85, 85, 255})
        continue;
      const bool in_box = px > box_left && px < box_right && y > top && y < bottom;
      (in_box ? inside : outside) += 1;
      first_row = std::min(first_row, y);
      last_row = std::max(last_row, y);
    }
  }
  EXPECT_GT(inside, 100) << "the error does not show in the card";
  EXPECT_EQ(outside, 0) << "the error shows outside the card";
  const float line = std::max(9.0f, std::round(10 * s));
  EXPECT_LE(float(last_row + 1 - first_row), 4 * line + 2) << "more than four lines of error";
}

// The launcher with a stored offline account presses "Jugar", which fails with an error text
// that `is_expected` recognises; at each of the three window sizes the card keeps its place with
// the error in it, and at the first the launcher goes on drawing for 20 s with it.
void play_into_a_long_error(const std::string& shot_name,
                            const std::function<bool(const std::string&)>& is_expected) {
  const std::pair<int, int> sizes[] = {{960, 600}, {860, 540}, {1536, 960}};
  bool first = true;
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const CardColumns at(w, h);
    const std::string ran = test::run_launcher(w, h, [&](LauncherDriver& d) {
      auto left = test::column_runs(d.screenshot(), at.left_x, at.min_run);
      ASSERT_EQ(test::kinds(left), (std::vector<std::string>{"field", "green", "grey"}));
      d.click(at.centre_x, left[1].middle());  // "Jugar"
      ASSERT_TRUE(
          d.wait_until([](const auto& p) { return p.error_text.has_value() && !p.busy; }, 120s));
      const std::string error = *d.probe().error_text;
      EXPECT_TRUE(is_expected(error)) << error.substr(0, 200);
      d.rest_pointer();
      const RgbaImage shot = d.screenshot();
      LauncherDriver::save(shot, shot_name + "-" + std::to_string(w) + "x" + std::to_string(h));
      expect_error_in_its_card(shot, w, h);
      if (!std::exchange(first, false)) return;
      // Frames go on being drawn with the error for 20 s.
      const int frames = d.probe().frames;
      const auto until = std::chrono::steady_clock::now() + 20s;
      EXPECT_TRUE(d.wait_until(
          [&](const auto&) { return std::chrono::steady_clock::now() >= until; }, 40s));
      EXPECT_GT(d.probe().frames, frames + 20);
      EXPECT_EQ(d.probe().error_text, error);
      expect_error_in_its_card(d.screenshot(), w, h);
    });
    EXPECT_EQ(ran, "");
  }
}

Settings with_offline_account(Settings settings) {
  settings.account = Account{OfflineAccount{"Steve"}};
  return settings;
}

// A server that answers every request of "Jugar" with status 500 and a body of 20,000 bytes:
// "HTTP 500: {}" carries the whole body, the error line shows its start.
TEST_F(PanelWindow, AnErrorBodyOf20000BytesStaysInTheCard) {
  VANTORI_REQUIRE_DISPLAY();
  std::string body;
  while (body.size() < 20000) body += "Internal Server Error: the pack is being rebuilt. ";
  body.resize(20000);
  server_.on_unmatched([body](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(body, "text/plain");
  });
  save_settings(with_offline_account(*saved()));
  play_into_a_long_error("long-error-http",
                         [&](const std::string& error) { return error == "HTTP 500: " + body; });
}

// A Java whose error stream is one line of 60,000 bytes and which ends with status 1: "Java no
// arranca: {}" carries the whole line.
TEST_F(PanelWindow, AJavaErrorLineOf60000BytesStaysInTheCard) {
  VANTORI_REQUIRE_DISPLAY();
  test::TestWorld world({.asset_objects = 5, .real_java = false});
  world.game().set_java_script(
      "#!/bin/sh\n"
      "yes 'Error: could not open the Java runtime configuration.' 2>/dev/null | head -c 60000 | "
      "tr '\\n' ' ' "
      ">&2\n"
      "exit 1\n");
  set_config(world.config());
  save_settings(with_offline_account(*saved()));
  play_into_a_long_error("long-error-java", [](const std::string& error) {
    return error.starts_with("Java no arranca: Error: could not open") &&
           error.size() == 17 + 60000;
  });
}

}  // namespace
}  // namespace vantori
