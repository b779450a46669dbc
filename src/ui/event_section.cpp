/*
 * Draws the play panel's event section and starts the threads it needs. draw_event_section chooses
 * between the stored event's button and the code entry; the entry only sets a flag, and the
 * section acts on it after everything is drawn by calling submit_event_code, which marks the
 * shared state busy and hands the trimmed code to a detached redeem thread. Removing an event
 * forgets and saves the code at once, clears the shared active event and reloads the pack info on
 * a detached thread.
 */
#include "ui/event_section.hpp"

#include <imgui.h>

#include <utility>

#include "events/event_thread.hpp"
#include "events/redeem_event.hpp"
#include "pack/pack_info_thread.hpp"
#include "settings/settings_file.hpp"
#include "ui/pixel_widgets.hpp"
#include "ui/start_worker.hpp"
#include "ui/text_field.hpp"
#include "ui/visuals.hpp"

namespace vantori {

namespace {

// The field's character limit, the same 256 the length message names.
constexpr std::size_t k_code_max_chars = 256;

}  // namespace

void draw_event_code_entry(float spacing, std::string& event_code_input, float s, float width,
                           float button_width, float height, bool busy, bool& submitted) {
  const TextFieldLook look{"Código de evento", 12.0f * s, field_margin(s), k_code_max_chars};
  // The field gets what the button and spacing leave: width 300, button 70 and spacing 6 give 224.
  const TextFieldResponse field =
      text_field("##event_code", event_code_input, {width - button_width - spacing, height}, look);
  if (field.hovered) hover_text("El código público o privado que te dio quien organiza el evento");
  ImGui::SameLine(0.0f, spacing);
  // Usar is enabled only for a code of valid length while no task runs.
  const bool enabled = event_code_length_ok(event_code_input) && !busy;
  const bool clicked =
      layout_button("panel.event_use", {button_width, height}, "Usar", ButtonLook::Grey, enabled, s)
          .clicked;
  // Enter counts only when it ended editing the field, and both ways need Usar enabled.
  if (enabled && (clicked || (field.lost_focus && enter_pressed()))) submitted = true;
}

void draw_event_popup(float spacing, float button_width, float base_height, float s,
                      PanelFields app, bool busy) {
  const ImVec2 size{button_width, 0.85f * base_height};
  // Cancelar stays enabled while busy and only closes the popup; the stored code stays.
  if (layout_button("panel.event_cancel", size, "Cancelar", ButtonLook::Grey, true, s).clicked)
    app.event_popup_open = false;
  ImGui::SameLine(0.0f, spacing);
  // Until Quitar evento is clicked nothing more happens.
  if (!layout_button("panel.event_remove", size, "Quitar evento", ButtonLook::Grey, !busy, s,
                     "Volver al pack de Vantori")
           .clicked)
    return;
  // The code is forgotten and written to the settings file at once, whether or not the thread
  // below starts.
  app.settings.event_code.reset();
  save_settings(app.settings);
  app.event_popup_open = false;
  // The folder and both handles are copied here and moved into the thread, which so holds its own.
  auto folder = install_folder(app.settings.install_dir);
  SharedHandle shared = app.shared;
  GuiHandle gui = app.gui;
  // The shared active event is cleared under the lock, so the next frames no longer see the
  // removed event.
  app.shared->with_lock([](SharedFields& f) { f.active_event.reset(); });
  // Without a thread the options page keeps the event's mods until the next start.
  (void)start_detached(
      [folder = std::move(folder), shared = std::move(shared), gui = std::move(gui)]() mutable {
        pack_info_thread(std::move(folder), std::move(shared), std::move(gui));
      });
}

void submit_event_code(PanelFields app) {
  // The input gets the trimmed code and its own copies of the handles before any shared state
  // changes.
  RedeemEventInput input{trim_event_code(app.event_code_input),
                         install_folder(app.settings.install_dir), app.shared, app.gui};
  // Busy, a cleared error and the checking status are set before the thread starts, so the next
  // frame already disables the buttons.
  app.shared->with_lock([](SharedFields& s) {
    s.busy = true;
    s.error_text.reset();
    s.status_text = "Verificando código...";
  });
  // When no thread starts, report_refused_task is called with the shared handle instead.
  if (!start_detached(
          [input = std::move(input)]() mutable { redeem_event_thread(std::move(input)); }))
    report_refused_task(app.shared);
}

void draw_event_section(PanelFields app, const Palette& palette, float width, float s, bool busy,
                        const std::optional<std::string>& active_event_name) {
  const float row = 30.0f * s;
  const float spacing = 6.0f * s;
  const bool code_stored = app.settings.event_code.has_value();
  // A stored code with the popup closed shows only the event's button and returns.
  if (code_stored && !app.event_popup_open) {
    // Until the event's name has arrived the button reads Cargando evento....
    const std::string_view label = active_event_name
                                       ? app.composed_texts.of_start(*active_event_name)
                                       : std::string_view("Cargando evento...");
    if (layout_button("panel.event", {width, 1.2f * row}, label, ButtonLook::Dark, !busy, s,
                      "Cambiar o quitar el evento")
            .clicked) {
      // Opening the popup empties the field, so it starts blank for a new code.
      app.event_popup_open = true;
      app.event_code_input.clear();
    }
    return;
  }

  bool submitted = false;
  // The entry's button is 70*s wide and both items are 1.2 rows high.
  draw_event_code_entry(spacing, app.event_code_input, s, width, 70.0f * s, 1.2f * row, busy,
                        submitted);
  // The length message appears only for a typed code of bad length; an empty field shows none.
  if (!app.event_code_input.empty() && !event_code_length_ok(app.event_code_input))
    shadow_text(palette.is_dark, "Entre 4 y 256 caracteres", palette.error, 10.0f * s,
                frame_width(s));
  // Reaching here with a stored code means the popup is open, so the popup row follows a 4*s gap,
  // with two buttons of (width - spacing) / 2 each.
  if (code_stored) {
    leave_gap(4.0f * s);
    draw_event_popup(spacing, (width - spacing) / 2, row, s, app, busy);
  }
  // The submission runs after the whole section has been drawn.
  if (submitted) submit_event_code(app);
}

}  // namespace vantori
