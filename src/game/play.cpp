#include "game/play.hpp"

#include <exception>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "events/redeem_event.hpp"
#include "game/install_game.hpp"
#include "game/launch_game.hpp"
#include "game/pack_sync.hpp"
#include "game/play_account.hpp"
#include "net/desktop_services.hpp"
#include "pack/pack_info.hpp"
#include "pack/pack_source.hpp"
#include "pack/pack_state.hpp"
#include "settings/settings_file.hpp"
#include "state/worker_guard.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;

// Sync attempts in the run the launcher starts by itself under "--autoplay", where the game of
// the previous run may still hold the pack's files for a moment.
constexpr int k_autoplay_sync_attempts = 30;

// Where an event's own pack lives inside the install folder.
fs::path pack_folder(const fs::path& install, const std::optional<Event>& event) {
  if (!event) return install;
  return install / "events" / event->id;
}

}  // namespace

void start_play(Settings& settings, const SharedHandle& shared, const GuiHandle& gui,
                bool autoplay) {
  if (!settings.account) return;
  // A dialog that failed counts as cancelled; its text stays shown while Play goes on.
  std::optional<std::string> dialog_failure;
  if (!autoplay && !settings.install_dir) {
    const fs::path fallback = settings_folder();
    auto chosen = pick_install_folder(fallback.string());
    if (!chosen) dialog_failure = std::move(chosen.error());
    settings.install_dir = chosen ? chosen->value_or(fallback) : fallback;
    save_settings(settings);
  }

  PlayRequest request;
  request.account = *settings.account;
  request.install_folder = install_folder(settings.install_dir);
  request.event_code = settings.event_code;
  request.optional = settings.optional;
  request.ram_mb = settings.ram_mb;
  request.autoplay = autoplay;
  request.shared = shared;
  request.ctx = gui;

  shared->with_lock([&](SharedFields& s) {
    s.busy = true;
    s.error_text = std::move(dialog_failure);
  });
  try {
    std::thread(play_thread, std::move(request)).detach();
  } catch (const std::system_error& e) {
    shared->with_lock([&](SharedFields& s) {
      s.busy = false;
      s.error_text = fmt::format("No se pudo iniciar el juego: {}", e.what());
      gui->request_repaint();
    });
  }
}

void play_thread(PlayRequest request) {
  run_worker([&] {
    // Whatever escapes the run must still clear busy, or the panel would stay locked for good.
    auto result = worker_result([&] { return run_play(request); });
    request.shared->with_lock([&](SharedFields& s) {
      s.busy = false;
      if (result) {
        s.game_launched = true;
      } else {
        s.error_text = std::move(result.error());
      }
      request.ctx->request_repaint();
    });
  });
}

std::expected<void, std::string> run_play(const PlayRequest& request) {
  return run_play(request, status_callback(request.shared, *request.ctx));
}

std::expected<void, std::string> run_play(const PlayRequest& request,
                                          const StatusCallback& status) {
  status("Verificando cuenta...", 0.0F);
  auto account = account_for_play(request.account);
  if (!account) return std::unexpected(std::move(account.error()));
  request.shared->with_lock([&](SharedFields& s) { s.new_account = *account; });

  std::optional<Event> event;
  if (request.event_code) {
    status("Verificando código del evento...", 0.0F);
    auto redeemed = redeem_event(*request.event_code);
    if (!redeemed) return std::unexpected(std::move(redeemed.error()));
    event = std::move(*redeemed);
  }

  status("Buscando actualizaciones...", 0.0F);
  const fs::path& install = request.install_folder;
  const fs::path pack_dir = pack_folder(install, event);
  const fs::path game_folder = pack_dir / "game";
  const fs::path state_path = pack_dir / k_pack_state_file;

  const PackSource source = event ? event_pack_base(*event) : default_pack_base();
  // Read once: the cached meta files and the first synchronisation attempt both start from it.
  const State previous = read_pack_state(state_path);
  auto pack = fetch_pack_info(source, previous);
  if (!pack) return std::unexpected(std::move(pack.error()));
  request.shared->with_lock([&](SharedFields& s) { s.optional_mods = pack->optional; });

  auto installed = install_game(install, pack->minecraft, pack->fabric, status);
  if (!installed) return std::unexpected(std::move(installed.error()));

  const PackSyncJob sync{*pack, request.optional, game_folder, state_path, &previous};
  const int attempts = request.autoplay ? k_autoplay_sync_attempts : 1;
  if (auto synced = sync_pack(sync, attempts, status); !synced) return synced;

  // The game's working folder, even for a pack that puts no file in it.
  std::error_code ignored;
  fs::create_directories(game_folder, ignored);
  return launch_game(*installed, *account, event, request.ram_mb, install, game_folder, status);
}

}  // namespace vantori
