/*
 * Draws the launcher's whole screen once per frame: background and accent wash, logo, a card
 * holding the play panel or the options page, the ad box, the two toggles and the bottom bar.
 * draw_launcher_screen ages the composed-text cache first, then builds one layout from the window,
 * the background's aspect, the logo's size and the card height kept from an earlier frame. The
 * card's content is laid out in a child window and measured; a changed height goes into
 * app.card_height with a repaint request, so the next layout uses it. Toggle clicks save the
 * settings at once.
 */
#include "ui/launcher_screen.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "main/background_still.hpp"
#include "main/social_links.hpp"
#include "net/desktop_services.hpp"
#include "settings/settings_file.hpp"
#include "ui/launcher_screen_layout.hpp"
#include "ui/options_page.hpp"
#include "ui/play_panel.hpp"
#include "ui/visuals.hpp"

namespace vantori {

namespace {

constexpr Color32 k_progress_green{98, 178, 66};
constexpr Color32 k_bar_fill{0, 0, 0, 150};  // straight alpha; black stays black premultiplied
constexpr Color32 k_legal_shadow{55, 55, 55};
constexpr Color32 k_legal_text{220, 220, 220};
constexpr Color32 k_link_hover_tint{255, 255, 160};
// The most lines of the error line: a few, so the card keeps its place at the smallest window
// whatever a server or a program wrote; a longer text ends in "…".
constexpr std::size_t k_error_lines = 4;
// Painted right-aligned on the bottom bar's legal anchor.
constexpr const char* k_legal_notice =
    "No afiliado a Mojang Studios ni a Microsoft. Minecraft es una marca de Mojang AB.";

// Text centred on `centre`, after its shadow at half a frame width when `shadow` is set.
void centred_text(ImDrawList& painter, std::string_view text, float size, ImVec2 centre,
                  Color32 colour, bool shadow, float fw) {
  const SizedFont font = pixel_font(size);
  const ImVec2 extent = text_size(font, text);
  // Top-left corner from the centre: extent 80 by 12 centred on (200, 100) starts at (160, 94).
  const ImVec2 pos(centre.x - extent.x / 2, centre.y - extent.y / 2);
  // The shadow is painted first so the text lies over it.
  if (shadow)
    paint_text(painter, font, {pos.x + fw / 2, pos.y + fw / 2}, shadow_color(colour), text);
  paint_text(painter, font, pos, colour, text);
}

void status_area(ComposedTexts& composed, const Palette& palette, const FrameInputs& in, float s,
                 float fw, float cw) {
  const bool has_status = !in.status_text.empty();
  // The bar appears only while a task is busy and has a status line; a status alone gets a 6*s gap
  // instead.
  if (in.busy && has_status) {
    leave_gap(8.0F * s);
    // Dummy reserves the bar's place in the layout; its item rectangle then gives the bar's
    // bounds.
    ImGui::Dummy(ImVec2(cw, 6.0F * s));
    const Rect bar{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // NaN becomes 0 first, since std::clamp passes NaN through; then 1.3 becomes 1 and -0.2
    // becomes 0.
    const float q = std::clamp(std::isnan(in.progress) ? 0.0F : in.progress, 0.0F, 1.0F);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(bar.min, bar.max, to_imgui(k_black));
    // The green fill sits one pixel inside the black bar: a 300-wide bar at q 0.5 fills 149
    // pixels.
    painter.AddRectFilled({bar.min.x + 1, bar.min.y + 1},
                          {bar.min.x + 1 + (bar.width() - 2) * q, bar.max.y - 1},
                          to_imgui(k_progress_green));
    leave_gap(4.0F * s);
  } else if (has_status) {
    leave_gap(6.0F * s);
  }
  // Status and error are drawn from their start within the drawing bound, in composed form.
  if (has_status)
    shadow_text(palette.is_dark, composed.of_start(in.status_text), palette.text_dim, 10.0F * s,
                fw);
  if (in.error_text) {
    leave_gap(6.0F * s);
    shadow_text(palette.is_dark, composed.of_start(*in.error_text), palette.error, 10.0F * s, fw,
                k_error_lines);
  }
}

// The card's content in a child layout; gives the height it used.
float card_content(LauncherApp& app, const Palette& palette, const FrameInputs& in,
                   const LauncherScreenLayout& l) {
  const float s = l.s, cw = l.card_inner_width;
  ImGui::SetCursorScreenPos(l.card_content.min);
  // Both style pushes are undone by the PopStyleVar(2) after EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F * s, 2.0F * s));
  // A child with no padding, background, scrollbar or mouse scrolling, cw wide and as high as the
  // layout's card content.
  ImGui::BeginChild("card", ImVec2(cw, l.card_content.height()), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings);
  // The pixel font's accents rise above a line's ascent: the card's first line keeps them by
  // letting ink reach into the card's margin above the content.
  const ImVec2 clip_min(l.card_content.min.x, l.card_content.min.y - l.card_margin);
  ImGui::PushClipRect(clip_min, ImGui::GetCurrentWindow()->ClipRect.Max, false);
  // The top is read inside the child, so the measured height covers only the card's content.
  const float top = ImGui::GetCursorScreenPos().y;
  if (app.options_open) {
    // The options page gets the card's room less its margin above and below.
    draw_options_page(app, palette, in.busy, s, l.fw, cw, l.card_room - 2.0F * l.card_margin);
  } else {
    draw_play_panel(app, palette, in.busy, in.sign_in_prompt, in.active_event_name, s, cw);
  }
  // The status area follows the play panel only; the options page has none.
  if (!app.options_open) status_area(app.composed_texts, palette, in, s, l.fw, cw);
  // Measured from the child's furthest cursor before EndChild, while the child is still the
  // current window.
  const float used = ImGui::GetCurrentWindow()->DC.CursorMaxPos.y - top;
  ImGui::PopClipRect();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  // A negative measure is given as 0.
  return std::max(0.0F, used);
}

void ad_box(ComposedTexts& composed, const Palette& palette, const FrameInputs& in,
            const LauncherScreenLayout& l, ImTextureID blur) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  paint(painter, framed_image(palette, l.ad_box, blur, l.screen, l.uv, l.fw));
  const float s = l.s, fw = l.fw;
  const Rect inner = ad_inner(l);
  const float ix = inner.center().x;
  // The event's ad wins, then the right slot, then the left: with no event and both slots filled,
  // the right one is shown.
  const AdSlot* slot = in.event_ad ? &*in.event_ad
                       : in.ads[1] ? &*in.ads[1]
                       : in.ads[0] ? &*in.ads[0]
                                   : nullptr;
  if (slot == nullptr) {
    centred_text(painter, "Espacio", 12.0F * s, {ix, inner.center().y - 8.0F * s}, palette.text_dim,
                 palette.is_dark, fw);
    centred_text(painter, "publicitario", 12.0F * s, {ix, inner.center().y + 8.0F * s},
                 palette.text_dim, palette.is_dark, fw);
    return;
  }
  // The click area covers the whole ad box, image and title alike.
  const ButtonResponse area = free_area("ad", l.ad_box);
  // A texture with a zero side is skipped, which also keeps the scale below from dividing by zero.
  if (slot->texture && slot->texture->width() > 0 && slot->texture->height() > 0) {
    // The bottom 20*s of the inner box is left for the title.
    const Rect room{inner.min, {inner.max.x, inner.max.y - 20.0F * s}};
    const float tw = static_cast<float>(slot->texture->width());
    const float th = static_cast<float>(slot->texture->height());
    // One scale for both sides keeps the picture's proportions: 400 by 200 in a 200 by 150 room
    // gives k 0.5, a 200 by 100 picture centred.
    const float k = std::min(room.width() / tw, room.height() / th);
    const ImVec2 c = room.center();
    painter.AddImage(texture_id(*slot->texture), {c.x - tw * k / 2, c.y - th * k / 2},
                     {c.x + tw * k / 2, c.y + th * k / 2});
  }
  // Titles come from the servers: fitted into the box as a button's label into its button.
  const FittedText title =
      fit_text(composed.of_start(slot->title), 11.0F * s, label_room(l.ad_box, s));
  // The title is centred horizontally with its bottom 4*s above the inner box's bottom.
  const ImVec2 pos(ix - title.extent.x / 2, inner.max.y - 4.0F * s - title.extent.y);
  // Only the dark palette gets the title's shadow.
  if (palette.is_dark)
    paint_text(painter, title.font, {pos.x + fw / 2, pos.y + fw / 2}, shadow_color(palette.text),
               title.text);
  paint_text(painter, title.font, pos, palette.text, title.text);
  if (area.hovered) {
    const Rect r = l.ad_box;
    const ImU32 white = to_imgui(k_white);
    // A white frame fw thick on hover: top and bottom span the full width, the sides fill only
    // between them.
    painter.AddRectFilled(r.min, {r.max.x, r.min.y + fw}, white);
    painter.AddRectFilled({r.min.x, r.max.y - fw}, r.max, white);
    painter.AddRectFilled({r.min.x, r.min.y + fw}, {r.min.x + fw, r.max.y - fw}, white);
    painter.AddRectFilled({r.max.x - fw, r.min.y + fw}, {r.max.x, r.max.y - fw}, white);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  // The address is the server's: only a web address is opened (an empty one does nothing).
  if (area.clicked) open_web_address(slot->url);
}

// A toggle: a Dark button with its icon; a click flips `flag` and saves at once.
bool toggle_button(const char* id, Rect rect, ToggleIcon icon, const char* hover, float s,
                   bool& flag, const Settings& settings) {
  // The button has no label; its icon cells are painted over it afterwards.
  const auto response = free_button(id, rect, "", ButtonLook::Dark, true, s, hover);
  paint(*ImGui::GetWindowDrawList(), std::span<const FilledRect>(toggle_icon_cells(icon, rect, s)));
  // Only a click changes the flag and writes the settings.
  if (!response.clicked) return false;
  flag = !flag;
  save_settings(settings);
  return true;
}

void toggles(LauncherApp& app, const LauncherScreenLayout& l, double t) {
  Settings& settings = app.settings;
  // The icon shows the current state and the hover text names what a click does.
  toggle_button("theme", l.theme_toggle, settings.dark ? ToggleIcon::Moon : ToggleIcon::Sun,
                settings.dark ? "Modo claro" : "Modo oscuro", l.s, settings.dark, settings);
  if (toggle_button("video", l.video_toggle, settings.video ? ToggleIcon::Pause : ToggleIcon::Play,
                    settings.video ? "Pausar fondo" : "Reproducir fondo", l.s, settings.video,
                    settings)) {
    // Turning the video off puts the still picture and its blurred copy into the background
    // textures and takes the frame aspect from the still.
    if (!settings.video) {
      StillPictures still = decode_still();
      app.frame_aspect = aspect_of(still.picture, app.frame_aspect);
      app.bg_texture->set_pixels(std::move(still.picture));
      app.bg_blur_texture->set_pixels(std::move(still.blurred));
    }
    app.next_frame_at = t;
  }
}

void bottom_bar(LauncherApp& app, const LauncherScreenLayout& l) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(l.bottom_bar.min, l.bottom_bar.max, to_imgui(k_bar_fill));
  const auto links = social_links();
  // link_buttons and link_textures are read at the same index as social_links(), so each must have
  // at least as many entries.
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Rect button = l.link_buttons[i];
    const auto response = free_button(links[i].name, button, "", ButtonLook::Dark, true, l.s,
                                      links[i].target.c_str());
    const ImVec2 c = button.center();
    // The icon is 0.6 of 22*s square: at s 1, half is 6.6, a 13.2-pixel icon centred on the
    // button.
    const float half = 0.6F * 22.0F * l.s / 2.0F;
    // A link without a loaded icon still gets its working button.
    if (const TextureHandle& icon = app.link_textures[i]) {
      painter.AddImage(texture_id(*icon), {c.x - half, c.y - half}, {c.x + half, c.y + half},
                       {0, 0}, {1, 1}, to_imgui(response.hovered ? k_link_hover_tint : k_white));
    }
    if (response.clicked) open_url(links[i].target);
  }
  const SizedFont font = pixel_font(9.0F * l.s);
  const ImVec2 extent = text_size(font, k_legal_notice);
  // The notice ends at the legal anchor and is centred on it vertically.
  const ImVec2 pos(l.legal_anchor.x - extent.x, l.legal_anchor.y - extent.y / 2);
  // The notice's shadow is painted in either palette.
  paint_text(painter, font, {pos.x + l.fw / 2, pos.y + l.fw / 2}, k_legal_shadow, k_legal_notice);
  paint_text(painter, font, pos, k_legal_text, k_legal_notice);
}

}  // namespace

void draw_launcher_screen(LauncherApp& app, const Palette& palette, const FrameInputs& in,
                          GuiContext& gui, double t) {
  // Ageing the cache first keeps texts asked for last frame through this one, and the references
  // handed out during this frame stay valid until the next call.
  app.composed_texts.next_frame();
  const ImVec2 origin = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const Rect screen{origin, {origin.x + size.x, origin.y + size.y}};
  // Without a logo texture the layout is given 900 by 319.
  const ImVec2 logo_size = app.logo_texture ? ImVec2(static_cast<float>(app.logo_texture->width()),
                                                     static_cast<float>(app.logo_texture->height()))
                                            : ImVec2(900, 319);
  // app.card_height comes from an earlier frame's measure, so a card whose content changes is laid
  // out one frame late.
  const LauncherScreenLayout l =
      launcher_screen_layout(screen, app.frame_aspect, logo_size, app.card_height);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImTextureID blur = app.bg_blur_texture ? texture_id(*app.bg_blur_texture) : nullptr;

  if (app.bg_texture)
    painter.AddImage(texture_id(*app.bg_texture), screen.min, screen.max, l.uv.min, l.uv.max);
  // The accent colour is filled over the whole background, after it and before the logo.
  painter.AddRectFilled(screen.min, screen.max, to_imgui(palette.accent));
  if (app.logo_texture) painter.AddImage(texture_id(*app.logo_texture), l.logo.min, l.logo.max);

  // The card's frame goes beneath its content: the content lives in a child window, whose
  // shapes are painted after this window's.
  const float mh = card_content(app, palette, in, l) + 2.0F * l.card_margin;
  // Half a pixel of tolerance: 300.2 against 300 is kept; 301 is stored and another frame is asked
  // for, since this frame's layout used the old height.
  if (std::fabs(mh - app.card_height) > 0.5F) {
    app.card_height = mh;
    gui.request_repaint();
  }
  // The frame uses the height just measured, not the layout's, so it fits this frame's content.
  paint(painter, framed_image(palette, card_box(l, mh), blur, l.screen, l.uv, l.fw));

  ad_box(app.composed_texts, palette, in, l, blur);
  toggles(app, l, t);
  bottom_bar(app, l);
}

}  // namespace vantori
