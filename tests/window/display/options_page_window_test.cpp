// The options page in the real launcher window with the community pack's optional mods, driven
// through the X server like a player: however many mods there are, "Listo" stays inside the
// window above the bottom bar and closes the page, and the wheel over the mod list brings the
// last mod into reach. Screenshots go to build/screens/.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "play_panel_driver.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"
#include "support/optional_pack.hpp"
#include "support/refusing_servers.hpp"
#include "support/test_server.hpp"
#include "support/window_harness.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {
namespace {

using test::ColourRun;
using test::LauncherDriver;

// The mods "mod01" … in the pack's order, which is also their order on the page.
std::vector<std::string> mod_names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(fmt::format("mod{:02}", i));
  return names;
}

// The runs of the card's column below the folder box: "Cambiar", the mods that show, "Listo".
std::vector<ColourRun> below_folder(const std::vector<ColourRun>& runs) {
  const auto field = std::find_if(
      runs.begin(), runs.end(), [](const ColourRun& r) { return r.kind == std::string("field"); });
  return field == runs.end() ? std::vector<ColourRun>{}
                             : std::vector<ColourRun>(field + 1, runs.end());
}

// The window's width and height, and the number of optional mods.
class OptionsPageWindow : public ::testing::TestWithParam<std::tuple<std::tuple<int, int>, int>> {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) old_home_ = h;
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("VANTORI_PREVIEW", "still,options", 1);
    ::unsetenv("VANTORI_SHOT");
    Config c = test::refusing_servers();
    c.asset_server = server_.url();
    set_config(c);
    test::serve_optional_pack(server_, "/pack", mod_names(std::get<1>(GetParam())));
    Settings seeded;
    seeded.video = false;  // a still background keeps the frames cheap
    save_settings(seeded);
  }
  void TearDown() override {
    ::unsetenv("VANTORI_PREVIEW");
    if (old_home_)
      ::setenv("HOME", old_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  test::TempDir home_;
  std::optional<std::string> old_home_;
  test::TestServer server_;
};

TEST_P(OptionsPageWindow, ListoStaysInViewAndTheWheelReachesTheLastMod) {
  VANTORI_REQUIRE_DISPLAY();
  const int w = std::get<0>(std::get<0>(GetParam())), h = std::get<1>(std::get<0>(GetParam()));
  const int count = std::get<1>(GetParam());
  const float s = ui_scale(float(w), float(h));
  const int left_x = int(float(w) / 4 - 115 * s + 2 * frame_width(s) + 1);
  const int centre_x = w / 4;
  const int bar_top = int(float(h) - 30 * s);
  const std::string name = fmt::format("options_{}_mods_{}x{}", count, w, h);
  const std::string last_mod = test::optional_mod_paths(mod_names(count)).back();

  const std::string ran = test::run_launcher(w, h, [&](LauncherDriver& d) {
    ASSERT_TRUE(d.wait_until([&](const auto& p) { return p.optional_mods == std::size_t(count); }))
        << "the pack's optional mods did not come";
    d.rest_pointer();
    auto shot = d.screenshot();
    LauncherDriver::save(shot, name);
    auto runs = below_folder(test::column_runs(shot, left_x, int(10 * s)));
    ASSERT_GE(runs.size(), 3u) << "no folder buttons, mods and \"Listo\" below the folder box";
    const ColourRun listo = runs.back();
    ASSERT_EQ(listo.kind, std::string("green")) << "no \"Listo\" in the card";
    EXPECT_LE(listo.y1, bar_top) << "\"Listo\" reaches into the bottom bar";
    const int first_mod_y = runs[1].middle();

    // Down to the end of the list: the last grey button above "Listo" is then the last mod.
    d.wheel(centre_x, first_mod_y, count);
    d.rest_pointer();
    shot = d.screenshot();
    LauncherDriver::save(shot, name + "_scrolled");
    runs = below_folder(test::column_runs(shot, left_x, int(10 * s)));
    ASSERT_GE(runs.size(), 3u);
    ASSERT_EQ(runs.back().kind, std::string("green"));
    EXPECT_EQ(runs.back().y0, listo.y0) << "\"Listo\" moved with the list";
    const ColourRun bottom_mod = runs[runs.size() - 2];
    ASSERT_EQ(bottom_mod.kind, std::string("grey"));
    d.click(centre_x, bottom_mod.middle());
    ASSERT_TRUE(d.wait_until([](const auto& p) { return !p.settings.optional.empty(); }))
        << "the click on the bottom mod button was not taken";
    EXPECT_EQ(d.probe().settings.optional, (decltype(Settings::optional){{last_mod, true}}))
        << "the bottom button after the wheel is not the last mod";

    d.click(centre_x, runs.back().middle());
    EXPECT_TRUE(d.wait_until([](const auto& p) { return !p.options_open; }))
        << "\"Listo\" did not close the options page";
  });
  EXPECT_EQ(ran, "");
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::tuple<int, int>, int>>& info) {
  const auto& size = std::get<0>(info.param);
  return fmt::format("{}x{}_{}_mods", std::get<0>(size), std::get<1>(size),
                     std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OptionsPageWindow,
                         ::testing::Combine(::testing::Values(std::tuple{860, 540},
                                                              std::tuple{960, 600},
                                                              std::tuple{1536, 960}),
                                            ::testing::Values(5, 16, 40)),
                         case_name);

}  // namespace
}  // namespace vantori
