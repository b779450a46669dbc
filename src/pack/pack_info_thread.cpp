#include "pack/pack_info_thread.hpp"

namespace vantori {

// Placeholders until the optional-mod loading lands.
void load_pack_state(SharedState& /*shared*/, GuiContext& /*gui*/, const PackSource& /*source*/,
                     const std::filesystem::path& /*pack_folder*/) {}

void pack_info_thread(std::filesystem::path /*install_folder*/, SharedHandle /*shared*/,
                      GuiHandle /*gui*/) {}

}  // namespace vantori
