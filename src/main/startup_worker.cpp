#include "main/startup_worker.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <system_error>
#include <utility>

#include "events/event_thread.hpp"
#include "events/redeem_event.hpp"
#include "images/fetch_texture.hpp"
#include "main/startup_documents.hpp"
#include "net/http.hpp"
#include "net/write_file.hpp"
#include "pack/pack_info_thread.hpp"
#include "pack/pack_source.hpp"
#include "platform/program_arguments.hpp"
#include "platform/program_replacement.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"

namespace vantori {

namespace {

constexpr const char* k_update_file = "launcher-update.tmp";  // in the settings folder
constexpr const char* k_empty_download = "el archivo descargado está vacío";

// Download, write, replacement; gives the replaced program's path or the first failure.
std::expected<std::filesystem::path, std::string> install_update(
    const std::string& address, const std::filesystem::path& update_file) {
  const auto bytes = get_bytes(address);
  if (!bytes) return std::unexpected(bytes.error());
  // An empty answer is no program: installing it would leave nothing to restart into.
  if (bytes->empty()) return std::unexpected(std::string(k_empty_download));
  if (auto written = write_file(update_file, *bytes); !written) {
    return std::unexpected(written.error());
  }
  return replace_running_program(update_file);
}

// Returns when there is no update or it failed; restarts and ends the process otherwise.
void update_launcher(SharedState& shared, GuiContext& gui) {
  const auto latest = get_json(fmt::format("{}/launcher/latest.json", config().asset_server));
  if (!latest) return;
  const auto update = announced_update(*latest);
  if (!update) return;
  shared.with_lock([&](SharedFields& s) {
    s.status_text = fmt::format("Actualizando launcher a v{}...", update->version);
  });
  gui.request_repaint();

  const auto update_file = settings_folder() / k_update_file;
  const auto replaced = install_update(update->address, update_file);
  std::error_code ignored;
  std::filesystem::remove(update_file, ignored);
  // A failed write leaves its temporary file; it is a partial program, of no use to anyone.
  std::filesystem::remove(std::filesystem::path(update_file) += ".part", ignored);
  if (!replaced) {
    // Shown with the next repaint; start-up goes on.
    shared.with_lock([&](SharedFields& s) {
      s.status_text = fmt::format("No se pudo actualizar el launcher: {}", replaced.error());
    });
    return;
  }
  start_program(*replaced, program_arguments());
  end_process(0);
}

void load_ads(SharedState& shared, GuiContext& gui) {
  const auto ads = get_json(fmt::format("{}/launcher/ads.json", config().asset_server));
  if (!ads) return;
  auto entries = ad_entries(*ads);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;  // missing or null: the slot keeps what it holds
    AdSlot slot;
    if (entries[i]->image) {
      slot.texture = fetch_texture(gui, fmt::format("ad-{}", k_ad_keys[i]), *entries[i]->image);
    }
    slot.title = std::move(entries[i]->title);
    slot.url = std::move(entries[i]->url);
    shared.with_lock([&](SharedFields& s) { s.ads[i] = std::move(slot); });
  }
  gui.request_repaint();
}

}  // namespace

void startup_worker(StartupInput input) {
  // Screenshot runs must show this build, whatever is published.
  if (std::getenv("VANTORI_SHOT") == nullptr) update_launcher(*input.shared, *input.gui);
  load_ads(*input.shared, *input.gui);
  if (input.event_code) {
    // A refused or unreachable event loads no list at all, not even the community pack's.
    auto event = redeem_event(*input.event_code);
    if (event) apply_event(input.shared, *input.gui, std::move(*event), input.install_folder);
  } else {
    load_pack_state(*input.shared, *input.gui, default_pack_base(), input.install_folder);
  }
}

}  // namespace vantori
