// Every server one Play talks to, on 127.0.0.1: the identity platform and game services, the
// game's file servers, the community asset server with a small pack, and the event server with
// one event and its own pack. The game's "java" is a script that answers the Java check and
// records how the game was started. Constructing it points config() at it; build and change it
// on the test's thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/play.hpp"
#include "support/fake_game_services.hpp"
#include "support/fixtures.hpp"
#include "support/game_servers.hpp"
#include "support/headless_gui.hpp"
#include "support/test_server.hpp"

namespace vantori::test {

inline constexpr const char* k_event_code = "VERANO-2025";
inline constexpr const char* k_event_id = "summer_25";

// How the stand-in game was started.
struct GameRun {
  std::filesystem::path working_folder;
  std::vector<std::string> arguments;

  // The argument right after `flag` (empty when absent).
  [[nodiscard]] std::string after(const std::string& flag) const;
};

class PlayWorld {
 public:
  PlayWorld();
  ~PlayWorld();

  // The request start_play would build for `account`, installing into install().
  [[nodiscard]] PlayRequest request(Account account) const;
  // Waits for the stand-in game's record of the last launch, and removes it.
  [[nodiscard]] std::optional<GameRun> game_run(
      std::chrono::seconds limit = std::chrono::seconds(30)) const;

  [[nodiscard]] const std::filesystem::path& install() const { return install_; }
  [[nodiscard]] std::filesystem::path home() const { return dir_.path() / "home"; }

  // The community pack's wanted files (path -> body) with default choices.
  [[nodiscard]] static std::map<std::string, std::string> community_files();
  [[nodiscard]] static std::map<std::string, std::string> event_files();

  FakeGameServices auth;  // identity platform (token refresh), Xbox Live, XSTS, game services
  GameServers game{GameServerOptions{.asset_objects = 20}};
  TestServer packs;   // the community asset server and the event's pack
  TestServer events;  // the event server
  SharedHandle shared = std::make_shared<SharedState>();
  std::shared_ptr<HeadlessGui> gui = std::make_shared<HeadlessGui>();

  // Every request seen by any of the servers.
  [[nodiscard]] std::size_t request_count();
  void reset_counts();

 private:
  TempDir dir_;
  std::filesystem::path install_ = dir_.path() / "install";
  std::filesystem::path record_ = dir_.path() / "game-run.txt";
};

}  // namespace vantori::test
