/*
 * Draws the options button and, with an account, the sign-out button beside it; both are disabled
 * while busy.
 */
#include "ui/account_row.hpp"

#include <imgui.h>

#include "settings/settings_file.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {

void draw_account_row(float gap, float width, bool has_account, float height, bool busy, float s,
                      Settings& settings, bool& options_open) {
  leave_gap(gap);
  const float spacing = 6.0f * s;
  // With an account the two buttons share the width: width 300 at s 1 gives spacing 6 and 147
  // each; without one, Opciones takes the whole width.
  const float half = (width - spacing) / 2;
  if (layout_button("panel.options", {has_account ? half : width, height}, "Opciones",
                    ButtonLook::Grey, !busy, s)
          .clicked)
    options_open = true;
  if (!has_account) return;
  ImGui::SameLine(0.0f, spacing);
  if (layout_button("panel.sign_out", {half, height}, "Salir", ButtonLook::Grey, !busy, s,
                    "Cambiar de cuenta")
          .clicked) {
    // The account is reset before saving, so the written settings no longer hold it.
    settings.account.reset();
    save_settings(settings);
  }
}

}  // namespace vantori
