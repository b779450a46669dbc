// The play panel's event section: the button of the active event, or the code field with
// "Usar", and the popup row "Cancelar" / "Quitar evento". GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/palette.hpp"
#include "ui/panel_fields.hpp"

namespace vantori {

// With a stored code and the popup closed, the event's button; otherwise the code entry, its
// length message and, with a stored code, the popup row. A submitted code starts the
// event-code thread; the code is stored only once the server accepted it.
void draw_event_section(PanelFields app, const Palette& palette, float width, float s, bool busy,
                        const std::optional<std::string>& active_event_name);

// The code field and "Usar" in one row `height` high, items `spacing` apart. Sets `submitted`
// when "Usar" was clicked, or Enter ended editing the field, while "Usar" is enabled.
void draw_event_code_entry(float spacing, std::string& event_code_input, float s, float width,
                           float button_width, float height, bool busy, bool& submitted);

// "Cancelar" and "Quitar evento", each `button_width` wide and 0.85 of `base_height` high.
void draw_event_popup(float spacing, float button_width, float base_height, float s,
                      PanelFields app, bool busy);

// Sends the trimmed code to the event server on a detached thread: busy, no error line and
// "Verificando código..." are set first. Nothing is stored or saved here.
void submit_event_code(PanelFields app);

}  // namespace vantori
