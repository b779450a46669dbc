/*
 * Tests for the play panel's layout and actions, driven through a harness that draws frames,
 * clicks at points and reports the painted buttons, fields and glyphs. Most tests draw one frame
 * to settle the panel and then inspect the second. At scale 1 they compare exact rectangles and
 * fills for each state: signed out, device-code prompt, signed in with or without an event, the
 * event popup, and busy. Actions such as Entrar, Salir and Quitar evento are checked both in the
 * harness's settings and in the settings file written to disk. One test also points the asset
 * server at a refusing port.
 */
#include "ui/play_panel.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "panel_harness.hpp"
#include "settings/settings_file.hpp"
#include "support/fast_net_config.hpp"
#include "support/test_server.hpp"
#include "ui/color_printer.hpp"

namespace vantori {
namespace {

using test::k_dark;
using test::k_disabled;
using test::k_green;
using test::k_grey;
using test::k_grey_hovered;
using test::PanelHarness;

Rect r(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y1}};
}

// The painted buttons must match in number and in order, which is top to bottom and then left to
// right in the expected lists. Each one is compared by rectangle and fill.
void expect_buttons(const test::PanelFrame& f, float fw,
                    const std::vector<test::PaintedButton>& want) {
  const auto got = f.buttons(fw);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].rect, want[i].rect) << "button " << i;
    EXPECT_EQ(got[i].fill, want[i].fill) << "button " << i;
  }
}

// An empty read of the settings file is taken to mean nothing was saved.
std::optional<Settings> saved_settings() {
  const std::string text = test::read_file(settings_path());
  if (text.empty()) return std::nullopt;
  return parse_settings(text);
}

// At s = 1 every position is whole: 12-point text is 12 high, items 2 apart, gaps as given.
TEST(PlayPanel, SignInChoicesLayout) {
  PanelHarness p;
  p.frame();
  const auto f = p.frame();
  expect_buttons(f, 2,
                 {{r(0, 24, 230, 54), k_grey},        // Cuenta Microsoft
                  {r(0, 121, 230, 151), k_disabled},  // Entrar, empty name
                  {r(0, 159, 230, 189), k_grey}});    // Opciones, the whole row
  // The offline name field is 30 high and fills the 230-wide column.
  EXPECT_EQ(f.fields({230, 30}), std::vector<Rect>{r(0, 83, 230, 113)});
  EXPECT_EQ(f.glyphs(p.palette.error), 0);  // an empty name shows no rule
}

TEST(PlayPanel, SignInPromptShowsTheCodeAndOnlyTheAccountRow) {
  PanelHarness p;
  p.prompt = DeviceCodePrompt{"ABCD-1234", "https://example.test/link"};
  p.frame();
  const auto f = p.frame();
  // Two lines of 12, gap 8, the code at 26, the note at 11, then the row after a gap of 6.
  const float row = 24 + 2 + 8 + 26 + 2 + 11 + 2 + 6;
  expect_buttons(f, 2, {{r(0, row, 230, row + 30), k_grey}});
  // The code text fills the band from 24 + 2 + 8 = 34 to 34 + 26 = 60. Its 9 characters give 9
  // glyphs.
  EXPECT_EQ(f.glyphs_in(r(0, 34, 230, 60), p.palette.text), 9);  // "ABCD-1234"
}

TEST(PlayPanel, AccountLayoutWithoutEvent) {
  PanelHarness p;
  p.settings.account = Account{OfflineAccount{"Steve"}};
  p.frame();
  const auto f = p.frame();
  // Skin 144, gap 6, name 16, badge 11, gap 10, code row 36, gap 6, Jugar 39, gap 6, row.
  expect_buttons(f, 2,
                 {{r(160, 193, 230, 229), k_disabled},  // Usar, empty field
                  {r(0, 237, 230, 276), k_green},       // Jugar
                  {r(0, 284, 112, 314), k_grey},        // Opciones
                  {r(118, 284, 230, 314), k_grey}});    // Salir
  // The code field takes 230 − 70 − 6 = 154 points, leaving a 6-point gap before Usar at x = 160.
  EXPECT_EQ(f.fields({154, 36}), std::vector<Rect>{r(0, 193, 154, 229)});
  EXPECT_EQ(f.glyphs_in(r(0, 237, 230, 276), k_white), 5);             // "Jugar"
  EXPECT_EQ(f.glyphs_in(r(0, 170, 230, 182), p.palette.text_dim), 9);  // "No premium"
}

TEST(PlayPanel, AccountKindBadge) {
  struct Case {
    Account account;
    int glyphs;
  };
  // Spaces paint no glyph, so "No premium" gives 9 quads and "Premium" gives 7.
  const Case cases[] = {{OfflineAccount{"Steve"}, 9},                       // "No premium"
                        {MicrosoftAccount{"Steve", "u", "a", "r", 1}, 7}};  // "Premium"
  for (const auto& c : cases) {
    PanelHarness p;
    p.settings.account = c.account;
    p.frame();
    EXPECT_EQ(p.frame().glyphs_in(r(0, 170, 230, 182), p.palette.text_dim), c.glyphs);
  }
}

TEST(PlayPanel, StoredEventShowsItsButtonAndThePopupReplacesIt) {
  PanelHarness p;
  p.settings.account = Account{OfflineAccount{"Steve"}};
  p.settings.event_code = "VERANO";
  // The old input is expected to be cleared when the popup opens, as checked after the click
  // below.
  p.event_code_input = "old text";
  p.frame();
  auto f = p.frame();
  expect_buttons(f, 2,
                 {{r(0, 193, 230, 229), k_dark},  // "Cargando evento..."
                  {r(0, 237, 230, 276), k_green},
                  {r(0, 284, 112, 314), k_grey},
                  {r(118, 284, 230, 314), k_grey}});
  // "Cargando evento..." has 18 characters, one of them a space, so it gives 17 glyphs. Once the
  // event name arrives, the button shows it instead.
  EXPECT_EQ(f.glyphs_in(r(0, 193, 230, 229), k_white), 17);

  p.event_name = "Torneo";
  EXPECT_EQ(p.frame().glyphs_in(r(0, 193, 230, 229), k_white), 6);

  f = p.click({100, 210});
  EXPECT_TRUE(p.event_popup_open);
  EXPECT_EQ(p.event_code_input, "");
  // Moving the pointer off-window keeps every button unhovered, so the plain fills can be
  // compared.
  f = p.frame({-100, -100});
  // Code row, gap 4, the popup row at 0.85 of 30, then Jugar.
  expect_buttons(f, 2,
                 {{r(160, 193, 230, 229), k_disabled},  // Usar
                  {r(0, 235, 112, 260.5f), k_grey},     // Cancelar
                  {r(118, 235, 230, 260.5f), k_grey},   // Quitar evento
                  {r(0, 268, 230, 307), k_green},
                  {r(0, 315, 112, 345), k_grey},
                  {r(118, 315, 230, 345), k_grey}});

  p.event_code_input = "kept";
  // (50, 247) falls inside Cancelar (0..112 across, 235..260.5 down). Cancelling closes the popup
  // without touching the typed text or the stored code.
  p.click({50, 247});  // Cancelar
  EXPECT_FALSE(p.event_popup_open);
  EXPECT_EQ(p.event_code_input, "kept");
  EXPECT_EQ(p.settings.event_code, "VERANO");
}

class PlayPanelNet : public test::NetTest {};

TEST_F(PlayPanelNet, QuitarEventoForgetsTheCodeAndTheActiveEvent) {
  // The community pack's mods are reloaded from a server that refuses at once.
  Config c = test::fast_net_config();
  c.asset_server = "http://127.0.0.1:" + std::to_string(test::refused_port());
  set_config(c);
  PanelHarness p;
  p.settings.account = Account{OfflineAccount{"Steve"}};
  p.settings.event_code = "VERANO";
  p.event_popup_open = true;
  // An active event is seeded directly in the shared state, so the test can check that Quitar
  // evento clears it.
  p.shared->with_lock([](SharedFields& s) {
    Event e;
    e.id = "e1";
    s.active_event.emplace(std::move(e), nullptr);
  });
  // (170, 247) falls inside Quitar evento (118..230 across).
  p.click({170, 247});
  EXPECT_FALSE(p.settings.event_code);
  EXPECT_FALSE(p.event_popup_open);
  EXPECT_FALSE(p.shared->with_lock([](SharedFields& s) { return s.active_event.has_value(); }));
  const auto saved = saved_settings();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->event_code);
  // Removing the event keeps the account in the saved file.
  EXPECT_TRUE(saved->account);
  // The section falls back to the code entry.
  EXPECT_EQ(p.frame().fields({154, 36}).size(), 1u);
}

TEST(PlayPanel, BusyDisablesTasksButNotCancelarNorTheOfflineName) {
  PanelHarness p;
  p.busy = true;
  p.offline_name_input = "Steve";
  p.frame();
  auto f = p.frame();
  // While busy, the Microsoft sign-in and Opciones buttons are disabled, but Entrar keeps its grey
  // fill.
  EXPECT_EQ(f.button_at(2, {100, 40})->fill, k_disabled);   // Cuenta Microsoft
  EXPECT_EQ(f.button_at(2, {100, 136})->fill, k_grey);      // Entrar
  EXPECT_EQ(f.button_at(2, {100, 174})->fill, k_disabled);  // Opciones

  p.settings.account = Account{OfflineAccount{"Steve"}};
  p.settings.event_code = "VERANO";
  f = p.frame();
  EXPECT_EQ(f.button_at(2, {100, 210})->fill, k_disabled);  // the event button
  EXPECT_EQ(f.button_at(2, {100, 250})->fill, k_disabled);  // "Preparando..."
  // "Preparando..." has 13 characters and is painted in the disabled text colour.
  EXPECT_EQ(f.glyphs_in(r(0, 237, 230, 276), {160, 160, 160}), 13);
  EXPECT_EQ(f.button_at(2, {50, 300})->fill, k_disabled);   // Opciones
  EXPECT_EQ(f.button_at(2, {170, 300})->fill, k_disabled);  // Salir
  p.click({100, 250});
  p.click({170, 300});
  // The clicks on the disabled Jugar and Salir buttons had no effect, so the account is still
  // there.
  EXPECT_TRUE(p.settings.account);

  p.event_popup_open = true;
  p.event_code_input = "abcd";
  f = p.frame();
  // While busy, Usar and Quitar evento are disabled in the popup, but Cancelar still closes it.
  EXPECT_EQ(f.button_at(2, {190, 210})->fill, k_disabled);  // Usar
  EXPECT_EQ(f.button_at(2, {170, 247})->fill, k_disabled);  // Quitar evento
  p.click({50, 247});
  EXPECT_FALSE(p.event_popup_open);
}

TEST(PlayPanel, OfflineNameRuleAndEntrar) {
  struct Case {
    std::string name;
    bool valid;
  };
  for (const auto& c :
       {Case{"ab", false}, Case{"abc", true}, Case{"Ab_9", true}, Case{"abcdefghijklmnop", true},
        Case{"a\xC3\xB1o", false}, Case{"a b c", false}}) {
    PanelHarness p;
    p.offline_name_input = c.name;
    p.frame();
    auto f = p.frame();
    EXPECT_EQ(f.glyphs(p.palette.error) > 0, !c.valid) << c.name;
    // The rule text (10 high and 2 apart) pushes "Entrar" down by 12.
    const float top = c.valid ? 121 : 133;
    ASSERT_TRUE(f.button_at(2, {100, top + 15})) << c.name;
    EXPECT_EQ(f.button_at(2, {100, top + 15})->rect, r(0, top, 230, top + 30)) << c.name;
    EXPECT_EQ(f.button_at(2, {100, top + 15})->fill, c.valid ? k_grey : k_disabled) << c.name;
    p.click({100, top + 15});
    EXPECT_EQ(p.settings.account.has_value(), c.valid) << c.name;
  }
}

TEST(PlayPanel, EntrarStoresTheOfflineAccountAndSavesPrivately) {
  PanelHarness p;
  p.offline_name_input = "Steve";
  p.click({100, 136});
  ASSERT_TRUE(p.settings.account);
  ASSERT_TRUE(std::holds_alternative<OfflineAccount>(*p.settings.account));
  EXPECT_EQ(account_name(*p.settings.account), "Steve");
  EXPECT_EQ(p.offline_name_input, "Steve");  // the field keeps its text
  const auto saved = saved_settings();
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->account);
  EXPECT_EQ(account_name(*saved->account), "Steve");
  struct stat st {};
  ASSERT_EQ(::stat(settings_path().c_str(), &st), 0);
  // The settings file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The next frame shows the account with "Salir".
  EXPECT_EQ(p.frame().button_at(2, {170, 300})->rect, r(118, 284, 230, 314));

  p.click({170, 300});  // Salir
  EXPECT_FALSE(p.settings.account);
  EXPECT_FALSE(saved_settings()->account);
  // After Salir, the sign-in layout returns with Opciones back at 159.
  EXPECT_EQ(p.frame().button_at(2, {100, 174})->rect, r(0, 159, 230, 189));
}

TEST(PlayPanel, TypingIsCutAtSixteenAndEnterEntersAValidName) {
  PanelHarness p;
  p.click({100, 98});  // focus the name field
  // 20 letters are typed into the focused field, and only the first 16 are kept.
  p.frame({100, 98}, false, "abcdefghijklmnopqrst");
  EXPECT_EQ(p.offline_name_input, "abcdefghijklmnop");
  // The last argument presses Enter. Because the name is valid, it signs in just as Entrar would.
  p.frame({100, 98}, false, "", true);
  ASSERT_TRUE(p.settings.account);
  EXPECT_EQ(account_name(*p.settings.account), "abcdefghijklmnop");
}

TEST(PlayPanel, EnterWithAnInvalidNameDoesNothing) {
  PanelHarness p;
  p.click({100, 98});
  p.frame({100, 98}, false, "ab");
  EXPECT_EQ(p.offline_name_input, "ab");
  p.frame({100, 98}, false, "", true);
  p.frame({100, 98});
  EXPECT_FALSE(p.settings.account);
  // An invalid name followed by Enter saves no settings at all.
  EXPECT_FALSE(saved_settings());
}

TEST(PlayPanel, OpcionesOpensTheOptionsPage) {
  PanelHarness p;
  p.click({100, 174});
  EXPECT_TRUE(p.options_open);
}

TEST(PlayPanel, RowsScaleWithTheWindow) {
  for (float s : {0.8f, 1.6f}) {
    PanelHarness p(s);
    p.settings.account = Account{OfflineAccount{"Steve"}};
    p.frame();
    const auto buttons = p.frame().buttons(p.fw());
    ASSERT_EQ(buttons.size(), 4u) << s;
    // The two bottom buttons share the width minus one 6 × s gap, so each is (w − 6s)/2 wide.
    const float w = p.width(), half = (w - 6 * s) / 2;
    EXPECT_NEAR(buttons[0].rect.width(), 70 * s, 1e-3);
    EXPECT_NEAR(buttons[0].rect.height(), 36 * s, 1e-3);
    EXPECT_NEAR(buttons[0].rect.max.x, w, 1e-3);
    EXPECT_NEAR(buttons[1].rect.width(), w, 1e-3);
    EXPECT_NEAR(buttons[1].rect.height(), 39 * s, 1e-3);
    EXPECT_NEAR(buttons[2].rect.width(), half, 1e-3);
    EXPECT_NEAR(buttons[3].rect.width(), half, 1e-3);
    EXPECT_NEAR(buttons[3].rect.min.x - buttons[2].rect.max.x, 6 * s, 1e-3);
    EXPECT_NEAR(buttons[2].rect.height(), 30 * s, 1e-3);
  }
}

}  // namespace
}  // namespace vantori
