#include "events/event_thread.hpp"

#include <utility>

#include "events/redeem_event.hpp"
#include "images/fetch_texture.hpp"
#include "pack/pack_info_thread.hpp"
#include "pack/pack_source.hpp"
#include "state/worker_guard.hpp"

namespace vantori {

void redeem_event_thread(RedeemEventInput input) {
  run_worker([&] {
    auto event = worker_result([&] { return redeem_event(input.code); });
    input.shared->with_lock([&](SharedFields& s) {
      s.busy = false;
      s.status_text.clear();
      if (event) {
        s.new_event_code = input.code;
      } else {
        s.error_text = event.error();
      }
    });
    // The play panel is usable again while the picture and the pack list load. Failures while
    // applying are silent, whatever they are.
    if (event) {
      run_worker(
          [&] { apply_event(input.shared, *input.gui, std::move(*event), input.install_folder); });
    }
    input.gui->request_repaint();
  });
}

void apply_event(const SharedHandle& shared, GuiContext& gui, Event event,
                 const std::filesystem::path& install_folder) {
  TextureHandle picture;
  if (event.image) picture = fetch_texture(gui, "event-" + event.id, *event.image);
  const PackSource source = event_pack_base(event);
  // The id is limited to a-z 0-9 _ - by the redemption, so it is safe as a folder name.
  const auto pack_folder = install_folder / "events" / event.id;
  shared->with_lock(
      [&](SharedFields& s) { s.active_event.emplace(std::move(event), std::move(picture)); });
  gui.request_repaint();
  load_pack_state(*shared, gui, source, pack_folder);
}

}  // namespace vantori
