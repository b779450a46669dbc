#include "ui/options_page.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "net/desktop_services.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"
#include "text/utf8.hpp"

namespace vantori {

namespace {

constexpr Color32 k_folder_text{224, 224, 224};
constexpr Color32 k_folder_rim{160, 160, 160};
constexpr Color32 k_label_shadow{63, 63, 63};
constexpr Color32 k_scroll_track{30, 30, 30};  // the RAM track's well
constexpr Color32 k_scroll_thumb{170, 170, 170};

// Mod rows one wheel notch scrolls.
constexpr float k_rows_per_notch = 2.0F;

constexpr std::string_view k_folder_ellipsis = "...";

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether `text` has fewer than `n` characters, looking no further than the n-th.
bool fewer_scalars_than(std::string_view text, std::size_t n) {
  for (char c : text) {
    if (!is_continuation(c) && --n == 0) return false;
  }
  return true;
}

// Where one pass of the folder shortening leaves the text's start: past every leading "...",
// then past one character.
std::size_t next_cut(std::string_view text, std::size_t cut) {
  while (text.substr(cut).starts_with(k_folder_ellipsis)) cut += k_folder_ellipsis.size();
  if (cut < text.size()) ++cut;
  while (cut < text.size() && is_continuation(text[cut])) ++cut;
  return cut;
}

// The smallest character boundary `cut` of `text` for which `fits(cut)` holds, `fits` being
// false up to some cut and true from there on; text.size() + 1 when not even the empty rest
// fits. Probes from the end at doubling distances, then halves the last step, so the texts
// measured are at most about twice as long as the answer's.
template <typename Fits>
std::size_t first_fitting_cut(std::string_view text, const Fits& fits) {
  auto fits_at = [&](std::size_t at) {
    while (at < text.size() && is_continuation(text[at])) ++at;
    return fits(at);
  };
  std::size_t fit = text.size();
  if (!fits_at(fit)) return fit + 1;
  std::size_t miss = 0;
  for (std::size_t span = 1; fit > 0; span *= 2) {
    const std::size_t probe = fit > span ? fit - span : 0;
    if (!fits_at(probe)) {
      miss = probe;
      break;
    }
    fit = probe;
  }
  if (fit == 0) return 0;
  while (fit - miss > 1) {
    const std::size_t mid = miss + (fit - miss) / 2;
    (fits_at(mid) ? fit : miss) = mid;
  }
  while (fit < text.size() && is_continuation(text[fit])) ++fit;
  return fit;
}

void ram_slider(Settings& settings, float s, float fw, float cw) {
  ImGui::InvisibleButton("ram", ImVec2(cw, 26.0F * s));
  const Rect track{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  if (ImGui::IsItemActive() && ImGui::IsMousePosValid(&pointer)) {
    const std::uint32_t chosen = ram_mb_at((pointer.x - track.min.x) / track.width());
    if (chosen != settings.ram_mb) {
      settings.ram_mb = chosen;
      save_settings(settings);
    }
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  paint(painter, pixel_frame_shapes(track, {30, 30, 30}, {20, 20, 20}, {50, 50, 50}, k_black, fw));
  pixel_button(painter, ram_knob(track, settings.ram_mb, fw), "", ButtonLook::Grey, true, hovered,
               s);

  const std::string label = fmt::format("RAM: {} GB", settings.ram_mb / 1024);
  const SizedFont font = pixel_font(12.0F * s);
  const ImVec2 extent = text_size(font, label);
  const ImVec2 pos(track.center().x - extent.x / 2, track.center().y - extent.y / 2);
  paint_text(painter, font, {pos.x + fw / 2, pos.y + fw / 2}, k_label_shadow, label);
  paint_text(painter, font, pos, k_white, label);
}

void folder_box(ComposedTexts& composed, const std::filesystem::path& folder, float s, float fw,
                float cw) {
  const SizedFont font = pixel_font(10.0F * s);
  const std::string text =
      shorten_from_front(composed.of(folder.native()), cw - 12.0F * s,
                         [&](std::string_view t) { return text_size(font, t).x; });
  ImGui::Dummy(ImVec2(cw, 0.9F * 26.0F * s));
  const Rect box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  paint(painter, pixel_frame_shapes(box, k_black, k_black, k_black, k_folder_rim, fw));
  const float text_h = text_size(font, text).y;
  paint_text(painter, font, {box.min.x + 6.0F * s, box.center().y - text_h / 2}, k_folder_text,
             text);
}

void folder_buttons(LauncherApp& app, const std::filesystem::path& folder, bool busy, float s,
                    float cw) {
  const ImVec2 size((cw - 6.0F * s) / 2.0F, 26.0F * s);
  if (layout_button("Cambiar", size, "Cambiar", ButtonLook::Grey, !busy, s).clicked) {
    auto chosen = pick_install_folder(folder.string());
    if (!chosen) {
      app.shared->with_lock([&](SharedFields& f) { f.error_text = std::move(chosen.error()); });
    } else if (*chosen) {
      app.settings.install_dir = std::move(**chosen);
      save_settings(app.settings);
    }
  }
  ImGui::SameLine(0.0F, 6.0F * s);
  if (layout_button("Abrir", size, "Abrir", ButtonLook::Grey, true, s).clicked) {
    const auto game = folder / "game";
    std::error_code ignored;
    std::filesystem::create_directories(game, ignored);
    open_url(game.string());
  }
}

using OptionalMods = decltype(SharedFields::optional_mods);

void mod_rows(LauncherApp& app, const OptionalMods& mods, float s, float cw) {
  for (const auto& [path, mod] : mods) {
    const auto stored = app.settings.optional.find(path);
    const bool value = stored != app.settings.optional.end() ? stored->second : mod.default_;
    const std::string label =
        fmt::format("{}: {}", app.composed_texts.of_start(mod.name), value ? "SI" : "NO");
    ImGui::PushID(path.c_str());
    const auto pressed = layout_button("mod", ImVec2(cw, 26.0F * s), label, ButtonLook::Grey, true,
                                       s, mod.description.c_str());
    ImGui::PopID();
    if (pressed.clicked) {
      app.settings.optional[path] = !value;
      save_settings(app.settings);
    }
    leave_gap(4.0F * s);
  }
}

// Where a scrolled list stands, in the card's right margin beside it (outside the list's own
// rectangle, so drawn without its clipping): a well as tall as the list and a thumb for the part
// shown. `margin` is the card's inner margin.
void scroll_thumb(float margin, float fw) {
  const float most = ImGui::GetScrollMaxY();
  if (most <= 0.0F) return;
  const ImVec2 at = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  // Centred between the list's edge and the card frame's two frame widths.
  const float x = std::round(at.x + size.x + (margin - 3.0F * fw) / 2.0F);
  const float thumb = std::max(4.0F * fw, std::round(size.y * size.y / (size.y + most)));
  const float y = std::round(at.y + (size.y - thumb) * ImGui::GetScrollY() / most);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.PushClipRect({x, at.y}, {x + fw, at.y + size.y});
  painter.AddRectFilled({x, at.y}, {x + fw, at.y + size.y}, to_imgui(k_scroll_track));
  painter.AddRectFilled({x, y}, {x + fw, y + thumb}, to_imgui(k_scroll_thumb));
  painter.PopClipRect();
}

// The mod buttons: laid out whole when they end above `bottom` (the lowest screen row the
// layout's cursor may reach after them, so what follows stays in the card), otherwise in a view
// down to there that the wheel over it scrolls.
void optional_mod_buttons(LauncherApp& app, float s, float fw, float cw, float bottom) {
  const auto mods = app.shared->with_lock([](SharedFields& f) { return f.optional_mods; });
  if (mods.empty()) return;
  leave_gap(10.0F * s);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // The layout floors where each row ends, so a row takes at most this.
  const float pitch = 26.0F * s + spacing + gap(4.0F * s);
  const float top = ImGui::GetCursorScreenPos().y;
  if (top + pitch * static_cast<float>(mods.size()) <= bottom) {
    mod_rows(app, mods, s, cw);
    return;
  }
  const float view = std::max(26.0F * s, bottom - top - spacing);
  ImGui::BeginChild("mods", ImVec2(cw, view), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings);
  // Scrolled here rather than by ImGui, whose step follows the font and not the rows.
  const float wheel = ImGui::GetIO().MouseWheel;
  if (wheel != 0.0F && ImGui::IsWindowHovered())
    ImGui::SetScrollY(ImGui::GetScrollY() - wheel * k_rows_per_notch * pitch);
  mod_rows(app, mods, s, cw);
  scroll_thumb(12.0F * s, fw);
  ImGui::EndChild();
}

}  // namespace

std::uint32_t ram_mb_at(float t) {
  t = std::clamp(std::isnan(t) ? 0.0F : t, 0.0F, 1.0F);
  const auto gb = static_cast<std::uint32_t>(std::round(t * 14.0F + 2.0F));
  return gb * 1024U;
}

Rect ram_knob(Rect track, std::uint32_t ram_mb, float fw) {
  const std::uint32_t g = std::clamp<std::uint32_t>(ram_mb / 1024U, 2U, 16U) - 2U;
  const float kw = 8.0F * fw;
  const float left = track.min.x + (track.width() - kw) * static_cast<float>(g) / 14.0F;
  return {{left, track.min.y}, {left + kw, track.max.y}};
}

namespace {

using WidthOf = std::function<float(std::string_view)>;

// `text` as the box shows it, on one line (on_one_line): each broken byte one U+FFFD (ImGui
// would read a broken byte together with the bytes after it, or stop there, so widths would
// jump between cuts, and the search needs them to shrink as the cut moves back).
std::string shown_on_one_line(std::string_view text) {
  return on_one_line(to_valid_utf8(text, BrokenBytes::EachByte));
}

// shorten_from_front for a text as shown_on_one_line gives it.
std::string shorten_line(std::string_view whole, float room, const WidthOf& width_of) {
  if (fewer_scalars_than(whole, 5) || width_of(whole) <= room) return std::string(whole);
  std::string shown;
  auto show = [&](std::string_view rest) -> const std::string& {
    shown.assign(k_folder_ellipsis);
    shown.append(rest);
    return shown;
  };
  // The passes stop at the first cut that fits or that leaves fewer than two characters.
  std::size_t last_scalar = whole.size() - 1;
  while (is_continuation(whole[last_scalar])) --last_scalar;
  std::size_t target = last_scalar;
  // Within a line the width only shrinks as the cut moves back: the first fitting cut is
  // searched from the end, measuring little more than what is shown.
  if (width_of(k_folder_ellipsis) <= room) {
    const std::size_t fitting = first_fitting_cut(
        whole, [&](std::size_t cut) { return width_of(show(whole.substr(cut))) <= room; });
    target = std::min(fitting, last_scalar);
  }
  // The first cut at or after `target` that the passes reach. They step over "..." in threes,
  // so they are followed from the last other character before the target, which every
  // sequence of passes reaches.
  const std::size_t other = whole.find_last_not_of('.', target - 1);
  std::size_t cut = other == std::string_view::npos ? 0 : other + 1;
  while (cut < target) cut = next_cut(whole, cut);
  return show(whole.substr(cut));
}

// Where an end of `text` of about `bytes` starts that the passes treat as they treat the
// whole: at a character that is not a dot (the passes step over "..." in threes counted from
// the last other character, which must lie in the end). 0 when there is none shorter than the
// text.
std::size_t end_start(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return 0;
  std::size_t start = utf8_character_start(text, text.size() - bytes);
  while (start > 0 && text[start] == '.') start = utf8_character_start(text, start - 1);
  return text[start] == '.' ? 0 : start;
}

}  // namespace

std::string shorten_from_front(std::string_view text, float room, const WidthOf& width_of) {
  // Only the end of a folder is shown, and an end too wide by itself is shortened as the whole
  // would be: so only such an end is made into its shown form and searched, rather than the
  // whole folder (taking four times more while the end fits).
  for (std::size_t bytes = 256;; bytes *= 4) {
    const std::size_t start = end_start(text, bytes);
    if (start == 0) break;
    const std::string end = shown_on_one_line(text.substr(start));
    std::string shown = shorten_line(end, room, width_of);
    if (shown != end) return shown;
  }
  return shorten_line(shown_on_one_line(text), room, width_of);
}

void draw_options_page(LauncherApp& app, const Palette& palette, bool busy, float s, float fw,
                       float cw, float max_height) {
  const float page_top = ImGui::GetCursorScreenPos().y;
  Settings& settings = app.settings;
  const bool shadow = palette.is_dark;
  shadow_text(shadow, "Opciones", palette.text, 20.0F * s, fw);
  leave_gap(12.0F * s);
  ram_slider(settings, s, fw, cw);
  leave_gap(4.0F * s);
  shadow_text(shadow, "Recomendado 4-8 GB", palette.text_dim, 10.0F * s, fw);
  leave_gap(10.0F * s);
  shadow_text(shadow, "Carpeta del juego", palette.text, 12.0F * s, fw);
  leave_gap(4.0F * s);
  // The chosen folder is read in place: a copy of a long one each frame would cost more than
  // the rest of the page.
  std::optional<std::filesystem::path> default_folder;
  const std::filesystem::path& folder = settings.install_dir
                                            ? *settings.install_dir
                                            : default_folder.emplace(install_folder(std::nullopt));
  folder_box(app.composed_texts, folder, s, fw, cw);
  leave_gap(6.0F * s);
  folder_buttons(app, folder, busy, s, cw);
  shadow_text(shadow, "Cambiarla descarga todo de nuevo", palette.text_dim, 10.0F * s, fw);
  const std::string version = fmt::format("Launcher v{}", k_launcher_version);
  // What follows the mod list takes at most this: its gap, "Listo" and the version line.
  const float tail = gap(10.0F * s) + 1.15F * 26.0F * s + ImGui::GetStyle().ItemSpacing.y +
                     gap(4.0F * s) + text_size(pixel_font(9.0F * s), version, cw).y;
  optional_mod_buttons(app, s, fw, cw, page_top + max_height - tail);
  leave_gap(10.0F * s);
  if (layout_button("Listo", ImVec2(cw, 1.15F * 26.0F * s), "Listo", ButtonLook::Green, true, s)
          .clicked) {
    app.options_open = false;
  }
  leave_gap(4.0F * s);
  shadow_text(shadow, version, palette.text_dim, 9.0F * s, fw);
}

}  // namespace vantori
