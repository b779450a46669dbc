// The last row of the play panel: "Opciones" and, with an account, "Salir". GUI thread only.
#pragma once

#include "settings/settings.hpp"

namespace vantori {

// Leaves `gap` above a row `width` wide and `height` high. "Opciones" opens the options page
// from the next frame; "Salir" forgets the stored account (with its tokens) and saves.
void draw_account_row(float gap, float width, bool has_account, float height, bool busy, float s,
                      Settings& settings, bool& options_open);

}  // namespace vantori
