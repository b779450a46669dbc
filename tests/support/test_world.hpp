// The local test world: every server the launcher talks to, played by one TestServer on
// 127.0.0.1 from data generated here. Each service lives below its own path prefix:
//   /ms       identity platform (device code, token by device code and by refresh)
//   /xbl /xsts /mc   Xbox Live, XSTS, game-services login and profile
//   /mojang /session /textures   player-name lookup, session profile, skin pictures
//   /assets   community asset server: launcher/latest.json, launcher/ads.json and pictures,
//             the community pack below /assets/pack, pack files below /assets/files,
//             event packs below /assets/events
//   /events   event server (POST /events/v1/redeem)
//   /game     version manifest and document, asset index and objects, Fabric meta and
//             maven, Java runtime list and "mac-os" runtime manifest (GameServers)
//   /curseforge   CurseForge file server
// With the stand-in Java built (tests/world), the runtime is a real jlink image and the Fabric
// loader library is the stand-in game jar. Failures are scripted per endpoint with
// server().fault(). Build it on the test's thread; its handlers run on the server's threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "settings/settings.hpp"
#include "state/config.hpp"
#include "support/game_servers.hpp"
#include "support/served_pack.hpp"
#include "support/test_server.hpp"

namespace vantori::test {

// Codes the event server knows: one accepted, one of an ended event (410), one that hits the
// rate limit (429); every other code is unknown (404).
inline constexpr const char* k_event_code = "VERANO-2026";
inline constexpr const char* k_event_id = "verano_2026";
inline constexpr const char* k_ended_event_code = "INVIERNO-2025";
inline constexpr const char* k_limited_event_code = "DEMASIADOS";
inline constexpr std::uint32_t k_event_ram_mb = 6144;
inline constexpr const char* k_event_server_address = "play.vantori.example:25570";

// The Microsoft account's game profile.
inline constexpr const char* k_world_player = "JugadorVantori";
inline constexpr const char* k_world_uuid = "5e1f0a2b3c4d4e5f8a9b0c1d2e3f4a5b";
// A refresh token the identity platform accepts from the start (a stored sign-in).
inline constexpr const char* k_stored_refresh_token = "ms-refresh-stored";

struct WorldOptions {
  int port = 0;  // 0: any free port
  std::size_t asset_objects = 40;
  std::size_t extra_mods = 0;  // further plain mods in the community pack (benchmarks)
  bool real_java = true;       // serve the jlink runtime and the stand-in jar when they were built
  int pending_polls = 1;       // "authorization_pending" answers before a device code's token
  int poll_interval = 0;       // the device-code answer's "interval", seconds
};

// One file of a pack as it lands in the pack's game folder.
struct WorldFile {
  std::string path;  // below the game folder
  std::string body;
  std::string hash;  // as pack-state.json records it
  bool preserve = false;
  std::optional<bool> optional_default;  // set for an optional mod
};

// A mod of a served pack: its meta file and the mod file's bytes. The meta's address and
// digest are filled in when the pack is served.
struct WorldMod {
  std::string meta_path;  // pack path of the meta file
  MetaSpec meta;
  std::string body;
};

class TestWorld {
 public:
  explicit TestWorld(WorldOptions options = {});
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  [[nodiscard]] TestServer& server() { return server_; }
  [[nodiscard]] GameServers& game() { return *game_; }
  [[nodiscard]] std::string base() const { return server_.url(); }

  // Every server address of the launcher at this world; quick retries, short waits.
  [[nodiscard]] Config config() const;

  // Whether the world serves a real Java; else why not (the tests skip with this text).
  [[nodiscard]] static std::optional<std::string> java_missing();
  [[nodiscard]] bool real_java() const { return real_java_; }

  // The files of the community pack (`event` false) or of the event's pack, every file the
  // index lists or a meta file resolves to (server-only mods have none).
  [[nodiscard]] const std::vector<WorldFile>& pack_files(bool event = false) const {
    return event ? event_pack_ : community_pack_;
  }
  // What pack-state.json's "installed" holds after a Play with these choices.
  [[nodiscard]] std::map<std::string, std::string> wanted_files(
      const std::unordered_map<std::string, bool>& choices, bool event = false) const;

  // A stored Microsoft sign-in whose game token has run out: a Play refreshes it.
  [[nodiscard]] MicrosoftAccount expired_account() const;
  // Forms the identity platform received at its token endpoint, in order.
  [[nodiscard]] std::vector<std::string> token_forms() const;

 private:
  void serve_identity();
  void serve_xbox_and_game_services();
  void serve_profiles_and_skins();
  void serve_launcher_documents();
  void serve_community_pack(std::size_t extra_mods);
  void serve_event();
  // Serves a pack below `prefix`: the plain files and mods given, with meta files for mods.
  // Serves a pack below /assets/<folder>: the plain files and the mods with their meta files;
  // gives every file that lands in the game folder.
  std::vector<WorldFile> serve_pack_at(const std::string& folder, std::vector<WorldMod> mods,
                                       const std::vector<PackFileSpec>& plain);

  WorldOptions options_;
  TestServer server_;
  std::unique_ptr<GameServers> game_;
  bool real_java_ = false;
  std::vector<WorldFile> community_pack_;
  std::vector<WorldFile> event_pack_;

  mutable std::mutex mutex_;              // guards what the handlers change
  std::set<std::string> refresh_tokens_;  // accepted by the token endpoint
  std::map<std::string, int> polls_;      // by device code
  int issued_ = 0;                        // token pairs handed out
  std::vector<std::string> token_forms_;
};

// The Config of a launcher aimed at a test world whose base address is `base`
// ("http://127.0.0.1:<port>"); the build option VANTORI_TEST_WORLD sets the same addresses.
[[nodiscard]] Config world_config(const std::string& base);

}  // namespace vantori::test
