// The options page: memory, install folder and optional mods, shown in the card in place of the
// play panel. Every change is saved at once. GUI thread only (the helpers below are pure).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "main/launcher_app.hpp"
#include "ui/palette.hpp"
#include "ui/pixel_widgets.hpp"

namespace vantori {

// Draws into the current ImGui window at its cursor (the card's top-to-bottom layout, `cw`
// wide); `s` is ui_scale and `fw` frame_width. The page takes at most `max_height` from its top:
// when its optional mods would make it taller, their list shows as much as fits and scrolls
// with the wheel, so "Listo" stays in the card.
void draw_options_page(LauncherApp& app, const Palette& palette, bool busy, float s, float fw,
                       float cw, float max_height);

// The memory a press at fraction t of the RAM track chooses: t clamped to 0..1, 2 to 16 GB in
// whole gigabytes (halves away from zero), in megabytes.
[[nodiscard]] std::uint32_t ram_mb_at(float t);

// The knob of the RAM slider for `ram_mb`: 8 frame widths wide, at (g clamped to 2..16 − 2)/14
// of the free track length, g = ram_mb div 1024; spans the track's height.
[[nodiscard]] Rect ram_knob(Rect track, std::uint32_t ram_mb, float fw);

// Drops characters from the front of `text` behind "..." until `width_of` the text is at most
// `room`, or until fewer than 5 characters are left; the end of a path stays visible. Each pass
// removes every leading "..." and one more character. `text` is shown on one line, as valid
// UTF-8: each byte that is not part of a well-formed sequence becomes one U+FFFD, one
// character, and each line break the mark "↵". `width_of` measures as ImGui does a line: the
// advances of the characters (none negative) summed. The cut is searched from the end, so a
// long folder costs about a few measurements of what is shown, however many lines it has.
[[nodiscard]] std::string shorten_from_front(
    std::string_view text, float room, const std::function<float(std::string_view)>& width_of);

}  // namespace vantori
