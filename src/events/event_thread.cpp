#include "events/event_thread.hpp"

namespace vantori {

// Placeholders until the event thread lands.
void redeem_event_thread(RedeemEventInput /*input*/) {}

void apply_event(const SharedHandle& /*shared*/, GuiContext& /*gui*/, Event /*event*/,
                 const std::filesystem::path& /*install_folder*/) {}

}  // namespace vantori
