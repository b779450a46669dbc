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
#include "net/file_sink.hpp"
#include "net/http.hpp"
#include "pack/pack_info_thread.hpp"
#include "pack/pack_source.hpp"
#include "platform/process/program_arguments.hpp"
#include "platform/process/program_replacement.hpp"
#include "settings/settings_file.hpp"
#include "state/config.hpp"
#include "state/worker_guard.hpp"

namespace vantori {

namespace {

constexpr const char* k_update_file = "launcher-update.tmp";  // in the settings folder
constexpr const char* k_empty_download = "el archivo descargado está vacío";
// Far above any launcher build (tens of MiB); an answer that never ends stops here instead of
// filling the disk.
constexpr std::size_t k_program_limit = std::size_t{1} << 30;  // = 1 GiB

// Download, write, replacement; gives the replaced program's path or the first failure. The
// program is streamed into its file over https alone, redirects included, so it always comes
// over a connection whose server certificate was verified.
std::expected<std::filesystem::path, std::string> install_update(
    const std::string& address, const std::filesystem::path& update_file) {
  FileSink file(update_file);
  BodySink sink{[&] { return file.restart(); },
                [&](std::string_view piece) { return file.take(piece); }};
  const auto fetched = get_streamed(address, sink, k_program_limit, Schemes::HttpsOnly);
  if (!file.write_error().empty()) {
    file.discard();
    return std::unexpected(file.write_error());
  }
  if (!fetched) {
    file.discard();
    return std::unexpected(fetched.error());
  }
  // An empty answer is no program: installing it would leave nothing to restart into.
  if (file.size() == 0) return std::unexpected(std::string(k_empty_download));
  if (auto written = file.commit(); !written) {
    file.discard();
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
  // Whatever escapes the download fails the update like any other failure of it.
  const auto replaced = worker_result([&] { return install_update(update->address, update_file); });
  std::error_code ignored;
  std::filesystem::remove(update_file, ignored);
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
  // Each step goes on after a failure of the one before; none of them reports what escapes it.
  // Screenshot runs must show this build, whatever is published.
  if (std::getenv("VANTORI_SHOT") == nullptr) {
    run_worker([&] { update_launcher(*input.shared, *input.gui); });
  }
  run_worker([&] { load_ads(*input.shared, *input.gui); });
  run_worker([&] {
    if (input.event_code) {
      // A refused or unreachable event loads no list at all, not even the community pack's.
      auto event = redeem_event(*input.event_code);
      if (event) apply_event(input.shared, *input.gui, std::move(*event), input.install_folder);
    } else {
      load_pack_state(*input.shared, *input.gui, default_pack_base(), input.install_folder);
    }
  });
}

}  // namespace vantori
