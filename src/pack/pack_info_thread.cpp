#include "pack/pack_info_thread.hpp"

#include <utility>

#include "pack/pack_info.hpp"
#include "state/worker_guard.hpp"

namespace vantori {

void load_pack_state(SharedState& shared, GuiContext& gui, const PackSource& source,
                     const std::filesystem::path& pack_folder) {
  auto info = fetch_pack_info(source, pack_folder / "pack-state.json");
  // The options page keeps the previous list; nothing is shown for a pack out of reach.
  if (!info) return;
  shared.with_lock([&](SharedFields& s) { s.optional_mods = std::move(info->optional); });
  gui.request_repaint();
}

void pack_info_thread(std::filesystem::path install_folder, SharedHandle shared, GuiHandle gui) {
  // The community pack's pack-state.json lies directly in the install folder. Nothing of it is
  // reported, not even what escapes it.
  run_worker([&] { load_pack_state(*shared, *gui, default_pack_base(), install_folder); });
}

}  // namespace vantori
