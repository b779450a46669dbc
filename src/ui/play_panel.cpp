#include "ui/play_panel.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "auth/microsoft_sign_in.hpp"
#include "game/play.hpp"
#include "settings/settings_file.hpp"
#include "text/drawn_text.hpp"
#include "ui/account_row.hpp"
#include "ui/event_section.hpp"
#include "ui/offline_name.hpp"
#include "ui/panel_fields.hpp"
#include "ui/pixel_widgets.hpp"
#include "ui/skin_view.hpp"
#include "ui/start_worker.hpp"
#include "ui/text_field.hpp"

namespace vantori {

namespace {

constexpr std::size_t k_name_max_chars = 16;

struct Panel {
  PanelFields app;
  const Palette& palette;
  bool busy;
  float s;
  float width;  // W
  float fw;     // frame width: the text shadows' offset
  float row;    // the standard button height

  void text(std::string_view t, Color32 colour, float size) const {
    shadow_text(palette.is_dark, t, colour, size * s, fw);
  }
};

void draw_sign_in_prompt(const Panel& p, const DeviceCodePrompt& prompt) {
  ComposedTexts& composed = p.app.composed_texts;
  p.text(
      sign_in_opening(pixel_font(12.0f * p.s), composed.of_start(prompt.verification_uri), p.width),
      p.palette.text_dim, 12.0f);
  leave_gap(8.0f * p.s);
  // One line whatever the server sends: the code is on the clipboard already.
  fitted_shadow_text(p.palette.is_dark, composed.of_start(prompt.user_code), p.palette.text,
                     26.0f * p.s, p.fw);
  p.text("(ya está copiado)", p.palette.text_dim, 11.0f);
}

void start_sign_in(const Panel& p) {
  p.app.shared->with_lock([](SharedFields& s) {
    s.busy = true;
    s.error_text.reset();
  });
  if (!start_detached([shared = p.app.shared, gui = p.app.gui]() mutable {
        microsoft_sign_in_thread(std::move(shared), std::move(gui));
      }))
    report_refused_task(p.app.shared);
}

void draw_sign_in_choices(const Panel& p) {
  p.text("Inicia sesión para jugar", p.palette.text_dim, 12.0f);
  leave_gap(10.0f * p.s);
  if (layout_button("panel.microsoft", {p.width, p.row}, "Cuenta Microsoft", ButtonLook::Grey,
                    !p.busy, p.s)
          .clicked)
    start_sign_in(p);
  leave_gap(10.0f * p.s);
  p.text("o modo offline (pruebas):", p.palette.text_dim, 11.0f);
  leave_gap(4.0f * p.s);

  std::string& name = p.app.offline_name_input;
  const TextFieldLook look{"Tu nombre", 14.0f * p.s, field_margin(p.s), k_name_max_chars};
  const TextFieldResponse field = text_field("##offline_name", name, {p.width, p.row}, look);
  const bool valid = offline_name_valid(name);
  if (!name.empty() && !valid) p.text("3-16 letras, números o _", p.palette.error, 10.0f);
  leave_gap(6.0f * p.s);
  const bool clicked =
      layout_button("panel.offline", {p.width, p.row}, "Entrar", ButtonLook::Grey, valid, p.s)
          .clicked;
  if (valid && (clicked || (field.lost_focus && enter_pressed()))) {
    p.app.settings.account = Account{OfflineAccount{name}};
    save_settings(p.app.settings);
  }
}

void draw_account(const Panel& p, const Account& account,
                  const std::optional<std::string>& active_event_name) {
  draw_skin_view(p.app, p.width, std::round(4.0f * p.s));
  leave_gap(6.0f * p.s);
  p.text(p.app.composed_texts.of_start(account_name(account)), p.palette.text, 16.0f);
  p.text(std::holds_alternative<MicrosoftAccount>(account) ? "Premium" : "No premium",
         p.palette.text_dim, 11.0f);
  leave_gap(10.0f * p.s);
  draw_event_section(p.app, p.palette, p.width, p.s, p.busy, active_event_name);
  leave_gap(6.0f * p.s);
  // The panel's Play never runs as the autoplay start, even in a launcher started with it.
  if (layout_button("panel.play", {p.width, 1.3f * p.row}, p.busy ? "Preparando..." : "Jugar",
                    ButtonLook::Green, !p.busy, p.s)
          .clicked)
    start_play(p.app.settings, p.app.shared, p.app.gui, false);
}

}  // namespace

std::string sign_in_opening(const SizedFont& font, std::string_view address, float width) {
  // A line fits when ImGui, wrapping at `width` as shadow_text does, would not break it.
  auto fits = [&](std::string_view line) {
    const char* end = line.data() + line.size();
    return font.font->CalcWordWrapPositionA(font.size / font.font->FontSize, line.data(), end,
                                            width) == end;
  };
  const std::string line = on_one_line(within_drawing_bound(address));
  const std::string beside = fmt::format("Abre {}", line);
  // The address goes whole on a line of its own when it does not fit beside "Abre": the player
  // types what they see. Longer than a line it is cut, as it opens in the browser by itself.
  std::string shown = cut_to_room(font, line, width);
  // Sums of scaled advances may round across the wrap width: a pixel less until ImGui agrees.
  for (float room = width - 1.0f; !shown.empty() && !fits(shown) && room > 0.0f; room -= 1.0f)
    shown = cut_to_room(font, line, room);
  return fmt::format("{}\ny escribe el código:", fits(beside) ? beside : "Abre\n" + shown);
}

void draw_play_panel(PanelFields app, const Palette& palette, bool busy,
                     const std::optional<DeviceCodePrompt>& sign_in_prompt,
                     const std::optional<std::string>& active_event_name, float s,
                     float inner_width) {
  const Panel p{app, palette, busy, s, inner_width, frame_width(s), 30.0f * s};
  if (!app.settings.account && sign_in_prompt) {
    draw_sign_in_prompt(p, *sign_in_prompt);
  } else if (!app.settings.account) {
    draw_sign_in_choices(p);
  } else {
    draw_account(p, *app.settings.account, active_event_name);
  }
  draw_account_row(6.0f * s, inner_width, app.settings.account.has_value(), p.row, busy, s,
                   app.settings, app.options_open);
}

void draw_play_panel(LauncherApp& app, const Palette& palette, bool busy,
                     const std::optional<DeviceCodePrompt>& sign_in_prompt,
                     const std::optional<std::string>& active_event_name, float s,
                     float inner_width) {
  draw_play_panel(panel_fields(app), palette, busy, sign_in_prompt, active_event_name, s,
                  inner_width);
}

}  // namespace vantori
