/*
 * Writes the status line and progress into the shared record under its lock and asks for a
 * repaint; status_callback wraps that for workers.
 */
#include "state/shared_state.hpp"

namespace vantori {

void set_status(const SharedHandle& state, GuiContext& gui, const std::string& text,
                float fraction) {
  state->with_lock([&](SharedFields& s) {
    s.status_text = text;
    s.progress = fraction;
    gui.request_repaint();
  });
}

StatusCallback status_callback(const SharedHandle& state, GuiContext& gui) {
  // Captures the caller's handle and context by reference, not copies of them.
  return [&state, &gui](const std::string& text, float fraction) {
    set_status(state, gui, text, fraction);
  };
}

}  // namespace vantori
