#include "ui/options_page.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "net/desktop_services.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"

namespace vantori {

namespace {

constexpr Color32 k_folder_text{224, 224, 224};
constexpr Color32 k_folder_rim{160, 160, 160};
constexpr Color32 k_label_shadow{63, 63, 63};

std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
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

void folder_box(const std::filesystem::path& folder, float s, float fw, float cw) {
  const SizedFont font = pixel_font(10.0F * s);
  const std::string text = shorten_from_front(
      folder.string(), cw - 12.0F * s, [&](std::string_view t) { return text_size(font, t).x; });
  ImGui::Dummy(ImVec2(cw, 0.9F * 26.0F * s));
  const Rect box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  paint(painter, pixel_frame_shapes(box, k_black, k_black, k_black, k_folder_rim, fw));
  const float text_h = text_size(font, text).y;
  paint_text(painter, font, {box.min.x + 6.0F * s, box.center().y - text_h / 2}, k_folder_text,
             text);
}

void folder_buttons(Settings& settings, const std::filesystem::path& folder, bool busy, float s,
                    float cw) {
  const ImVec2 size((cw - 6.0F * s) / 2.0F, 26.0F * s);
  if (layout_button("Cambiar", size, "Cambiar", ButtonLook::Grey, !busy, s).clicked) {
    if (auto chosen = pick_install_folder(folder.string())) {
      settings.install_dir = std::move(*chosen);
      save_settings(settings);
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

void optional_mod_buttons(LauncherApp& app, float s, float cw) {
  const auto mods = app.shared->with_lock([](SharedFields& f) { return f.optional_mods; });
  if (mods.empty()) return;
  leave_gap(10.0F * s);
  for (const auto& [path, mod] : mods) {
    const auto stored = app.settings.optional.find(path);
    const bool value = stored != app.settings.optional.end() ? stored->second : mod.default_;
    const std::string label = fmt::format("{}: {}", mod.name, value ? "SI" : "NO");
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

std::string shorten_from_front(std::string text, float room,
                               const std::function<float(std::string_view)>& width_of) {
  while (width_of(text) > room && scalar_count(text) >= 5) {
    while (text.starts_with("...")) text.erase(0, 3);
    std::size_t first = 1;
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    text = "..." + text.substr(std::min(first, text.size()));
  }
  return text;
}

void draw_options_page(LauncherApp& app, const Palette& palette, bool busy, float s, float fw,
                       float cw) {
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
  const auto folder = install_folder(settings.install_dir);
  folder_box(folder, s, fw, cw);
  leave_gap(6.0F * s);
  folder_buttons(settings, folder, busy, s, cw);
  shadow_text(shadow, "Cambiarla descarga todo de nuevo", palette.text_dim, 10.0F * s, fw);
  optional_mod_buttons(app, s, cw);
  leave_gap(10.0F * s);
  if (layout_button("Listo", ImVec2(cw, 1.15F * 26.0F * s), "Listo", ButtonLook::Green, true, s)
          .clicked) {
    app.options_open = false;
  }
  leave_gap(4.0F * s);
  shadow_text(shadow, fmt::format("Launcher v{}", k_launcher_version), palette.text_dim, 9.0F * s,
              fw);
}

}  // namespace vantori
