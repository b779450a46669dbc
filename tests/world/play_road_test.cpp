// The whole Play road against the test world, headless, from an empty install folder to the
// stand-in game having run on the downloaded Java with the exact argument list.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/launch_vars.hpp"
#include "game/play.hpp"
#include "settings/settings_file.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/expected_launch.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"
#include "support/test_world.hpp"

namespace vantori::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Strings = std::vector<std::string>;

// Two paths joined by '|': the child splits at the first '|', taking the world base before it and
// the install folder after it.
constexpr const char* k_child_env = "VANTORI_WORLD_CHILD";  // "<world base>|<install folder>"
// Runtime component name; it appears in the path of the java binary the launcher must run.
constexpr const char* k_component = "java-runtime-gamma";

// What the stand-in game printed into last-launch.log.
struct StandInRecord {
  // One entry per argv= line, in the order printed.
  Strings argv;  // the whole command line, program first
  std::string cwd;
  std::string classpath;
};

// Gives nothing until the end marker is in the log, so a log still being written is never taken as
// a whole record; for repeated cwd= or classpath= lines the last one wins.
std::optional<StandInRecord> parse_record(const std::string& log) {
  if (log.find("vantori-stand-in: end\n") == std::string::npos) return std::nullopt;
  StandInRecord record;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    // With no newline left, end is npos: substr takes the rest of the log and start jumps to its
    // size, ending the loop.
    start = end == std::string::npos ? log.size() : end + 1;
    if (line.starts_with("argv=")) record.argv.push_back(line.substr(5));
    if (line.starts_with("cwd=")) record.cwd = line.substr(4);
    if (line.starts_with("classpath=")) record.classpath = line.substr(10);
  }
  return record;
}

// The game runs on its own; the launcher never waits for it. Wait here, boundedly.
std::optional<StandInRecord> wait_for_stand_in(const fs::path& install) {
  // eventually retries every 20 ms for up to 60 s; its own result is ignored because record stays
  // empty when time runs out, and play reports that.
  std::optional<StandInRecord> record;
  (void)eventually(
      [&] { return (record = parse_record(read_file(install / "last-launch.log"))).has_value(); },
      std::chrono::seconds(60), std::chrono::milliseconds(20));
  return record;
}

// The command line the launcher must give Java for this world's version and profile.
Strings expected_command(const fs::path& install, const fs::path& game, const Account& account,
                         std::uint32_t ram_mb, bool with_event) {
  const std::string i = install.string();
  const std::string lib = i + "/libraries/";
  // Library jars in the order the launcher must list them, with the version jar last.
  const std::string joined = expected_classpath({
      lib + "net/fabricmc/fabric-loader/0.14.22/fabric-loader-0.14.22.jar",
      lib + "org/ow2/asm/asm/9.5/asm-9.5.jar",
      lib + "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
      lib + "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar",
      lib + "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
      lib + "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar",
      i + "/versions/1.20.1/1.20.1.jar",
  });
  // Offline accounts get a name-derived uuid, access token "0" and user type legacy; the other
  // account kind supplies its own uuid and token with user type msa.
  const bool offline = std::holds_alternative<OfflineAccount>(account);
  const auto* ms = std::get_if<MicrosoftAccount>(&account);
  // The java binary inside the downloaded runtime's bundle layout under the install folder.
  Strings argv = {i + "/runtime/" + k_component + "/jre.bundle/Contents/Home/bin/java"};
  // Maximum memory is the requested RAM; the initial size is half of it capped at 2048 MB, so 4096
  // gives 2048 and 2048 gives 1024. The running test binary's own path, read from /proc/self/exe,
  // is passed along.
  const Strings arguments = expected_java_arguments(
      "-Xmx" + std::to_string(ram_mb) + "M",
      "-Xms" + std::to_string(std::min<std::uint32_t>(ram_mb / 2, 2048)) + "M",
      fs::read_symlink("/proc/self/exe").string(),
      {
          "-Djava.library.path=" + i + "/natives",
          "-Dminecraft.launcher.brand=VantoriLauncher",
          "-Dminecraft.launcher.version=0.0.3",
          "-cp",
          joined,
          "-DFabricMcEmu= net.minecraft.client.main.Main ",
          "net.fabricmc.loader.impl.launch.knot.KnotClient",
          "--username",
          account_name(account),
          "--version",
          "1.20.1",
          "--gameDir",
          game.string(),
          "--assetsDir",
          i + "/assets",
          "--assetIndex",
          "5",
          "--uuid",
          offline ? offline_uuid(account_name(account)) : ms->uuid,
          "--accessToken",
          offline ? "0" : ms->access_token,
          "--clientId",
          "",
          "--xuid",
          "",
          "--userType",
          offline ? "legacy" : "msa",
          "--versionType",
          "release",
      });
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // An event play ends the list with the quick-join flag and the event server's address.
  if (with_event) {
    argv.push_back("--quickPlayMultiplayer");
    argv.push_back(k_event_server_address);
  }
  return argv;
}

// Maps each path under "installed" to its hash; text that does not parse, a non-object or a
// missing key gives an empty map.
std::map<std::string, std::string> installed_in_state(const fs::path& state_file) {
  // With exceptions off, bad input gives a discarded value, which is not an object.
  const json state = json::parse(read_file(state_file), nullptr, false);
  std::map<std::string, std::string> out;
  if (!state.is_object() || !state.contains("installed")) return out;
  for (const auto& [path, hash] : state["installed"].items()) out[path] = hash.get<std::string>();
  return out;
}

class PlayRoad : public ::testing::Test {
 protected:
  // Skips with the reason when no java is available for the world; otherwise the pipeline is
  // pointed at the test world, and TearDown puts the default config back so later tests do not use
  // the world's server.
  void SetUp() override {
    if (auto missing = TestWorld::java_missing()) GTEST_SKIP() << *missing;
    world = std::make_unique<TestWorld>();
    set_config(world->config());
    install = dir.path() / "install";
  }
  void TearDown() override { set_config(default_config()); }

  // A request with the test's install folder, shared state and headless GUI; RAM, event code and
  // optional choices are left for each test to set.
  PlayRequest request(Account account) {
    PlayRequest r;
    r.account = std::move(account);
    r.install_folder = install;
    r.shared = shared;
    r.ctx = gui;
    return r;
  }

  // Runs the pipeline and the stand-in game it starts; gives what the game recorded.
  StandInRecord play(const PlayRequest& r) {
    // Removes the last record so the wait cannot be satisfied by a previous play's log.
    fs::remove(install / "last-launch.log");
    const auto result = run_play(r);
    EXPECT_TRUE(result) << result.error();
    // On failure an empty record comes back, so the caller's comparisons fail without waiting 60
    // s.
    if (!result) return {};
    auto record = wait_for_stand_in(install);
    EXPECT_TRUE(record) << "the stand-in game wrote no record:\n"
                        << read_file(install / "last-launch.log");
    return record.value_or(StandInRecord{});
  }

  // Takes the account the pipeline handed back and leaves the field empty, so a second call
  // returns nothing.
  std::optional<Account> handed_back() {
    return shared->with_lock([](SharedFields& f) { return std::exchange(f.new_account, {}); });
  }

  // The pack's game folder holds exactly the wanted files with their bytes, and its
  // pack-state.json records exactly them.
  void expect_pack_in_place(const fs::path& pack_folder, bool event,
                            const std::unordered_map<std::string, bool>& choices = {}) {
    // wanted_files gives path to hash for these choices and this pack; the recorded state, the set
    // of files on disk and each file's bytes must all match it, so a left-over unwanted file also
    // fails.
    const auto wanted = world->wanted_files(choices, event);
    EXPECT_EQ(installed_in_state(pack_folder / "pack-state.json"), wanted);
    std::set<std::string> names;
    for (const auto& [path, hash] : wanted) names.insert(path);
    std::set<std::string> found;
    for (const auto& [path, body] : files_below(pack_folder / "game")) found.insert(path);
    EXPECT_EQ(found, names);
    for (const auto& file : world->pack_files(event)) {
      // Pack files that are not wanted are checked only for being absent, through the set
      // comparison above.
      if (wanted.contains(file.path)) {
        EXPECT_EQ(read_file(pack_folder / "game" / file.path), file.body) << file.path;
      }
    }
  }

  TempDir dir;
  std::unique_ptr<TestWorld> world;
  fs::path install;
  SharedHandle shared = std::make_shared<SharedState>();
  std::shared_ptr<HeadlessGui> gui = std::make_shared<HeadlessGui>();
};

// Default memory 4096 MB and the game folder install/game; element 16 of the argv must equal the
// classpath the game saw.
TEST_F(PlayRoad, OfflinePlayFromAnEmptyFolderStartsTheGame) {
  const Account account = OfflineAccount{"Alex_1"};
  const StandInRecord record = play(request(account));
  EXPECT_EQ(record.argv, expected_command(install, install / "game", account, 4096, false));
  EXPECT_EQ(record.cwd, (install / "game").string());
  EXPECT_EQ(record.classpath, record.argv[16]);
  EXPECT_TRUE(read_file(install / "last-launch.log").starts_with("vantori-stand-in: begin\n"));
  const auto back = handed_back();
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<OfflineAccount>(*back).name, "Alex_1");
  expect_pack_in_place(install, false);
  // The status text and the optional mods the pack offers are left in the shared state for the
  // GUI.
  shared->with_lock([](SharedFields& f) {
    EXPECT_EQ(f.status_text, "Abriendo Minecraft...");
    std::set<std::string> optional;
    for (const auto& [path, mod] : f.optional_mods) optional.insert(path);
    EXPECT_EQ(optional,
              (std::set<std::string>{"mods/iris-1.6.10.jar", "mods/xaeros-minimap-23.9.jar"}));
  });
}

// HOME points at a temporary folder so the settings file lands there; the expired account must
// cause exactly one refresh-token form carrying the configured client id and the stored refresh
// token.
TEST_F(PlayRoad, MicrosoftPlayRefreshesTheTokenAndHandsTheAccountBack) {
  TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  const StandInRecord record = play(request(world->expired_account()));
  const Strings forms = world->token_forms();
  ASSERT_EQ(forms.size(), 1U);
  EXPECT_EQ(forms[0], "grant_type=refresh_token&client_id=" + world->config().oauth_client_id +
                          "&refresh_token=" + k_stored_refresh_token +
                          "&scope=XboxLive.signin offline_access");
  const auto back = handed_back();
  ASSERT_TRUE(back);
  const auto& account = std::get<MicrosoftAccount>(*back);
  EXPECT_EQ(account.name, k_world_player);
  EXPECT_EQ(account.uuid, k_world_uuid);
  EXPECT_EQ(account.refresh_token, "ms-refresh-1");
  EXPECT_NE(account.access_token, world->expired_account().access_token);
  // The new token lasts more than an hour from now.
  EXPECT_GT(account.expires_at, static_cast<std::uint64_t>(std::time(nullptr)) + 3600);
  EXPECT_EQ(record.argv, expected_command(install, install / "game", *back, 4096, false));

  // The next frame stores what was handed back: launcher.json, owner-only.
  Settings settings;
  settings.account = *back;
  save_settings(settings);
  struct stat info {};
  ASSERT_EQ(::stat(settings_path().c_str(), &info), 0);
  // The settings file must be readable and writable by its owner only: mode 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  const auto stored = parse_settings(read_file(settings_path()));
  ASSERT_TRUE(stored && stored->account);
  EXPECT_EQ(std::get<MicrosoftAccount>(*stored->account).access_token, account.access_token);
  ::unsetenv("HOME");
}

// After a first full play the server's counts are reset; the second play may fetch only the pack's
// index and pack.toml and the two runtime lookups, because everything else is in place. Paths are
// sorted so their order does not matter.
TEST_F(PlayRoad, SecondPlayMakesOnlyThePackAndRuntimeRequests) {
  play(request(OfflineAccount{"Alex_1"}));
  world->server().reset_counts();
  const StandInRecord record = play(request(OfflineAccount{"Alex_1"}));
  Strings paths;
  for (const auto& r : world->server().requests()) paths.push_back(r.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Strings{"/assets/pack/index.toml", "/assets/pack/pack.toml",
                            "/game" + GameServers::runtime_manifest_path(),
                            "/game" + GameServers::runtime_list_path()}));
  EXPECT_EQ(record.argv,
            expected_command(install, install / "game", OfflineAccount{"Alex_1"}, 4096, false));
  expect_pack_in_place(install, false);
}

// An event code sends the pack into install/events/<id>; the expected memory is the event's
// k_event_ram_mb, not the 2048 in the request, and the event server is appended.
TEST_F(PlayRoad, EventPlayInstallsIntoTheEventsFolderWithItsMemoryAndServer) {
  PlayRequest r = request(OfflineAccount{"Alex_1"});
  r.event_code = k_event_code;
  r.ram_mb = 2048;
  const StandInRecord record = play(r);
  const fs::path pack_folder = install / "events" / k_event_id;
  EXPECT_EQ(record.argv, expected_command(install, pack_folder / "game", OfflineAccount{"Alex_1"},
                                          k_event_ram_mb, true));
  EXPECT_EQ(record.cwd, (pack_folder / "game").string());
  expect_pack_in_place(pack_folder, true);
  // The community pack's folder stays untouched; the game installation is shared.
  EXPECT_FALSE(fs::exists(install / "pack-state.json"));
  EXPECT_FALSE(fs::exists(install / "game"));
}

// A first play with the defaults, then a second with one optional mod off and the other on: the
// folder and state must follow the new choices, removing the mod turned off.
TEST_F(PlayRoad, PlayerChoicesDecideTheOptionalMods) {
  PlayRequest r = request(OfflineAccount{"Alex_1"});
  play(r);
  r.optional = {{"mods/iris-1.6.10.jar", false}, {"mods/xaeros-minimap-23.9.jar", true}};
  play(r);
  expect_pack_in_place(install, false, r.optional);
}

// Not a test of its own: the pipeline in a child process that the next test kills.
TEST(PlayRoadChild, RunsOnePlay) {
  // The child run is driven by the environment variable; in an ordinary run it is unset and the
  // test skips.
  const char* spec = std::getenv(k_child_env);
  if (spec == nullptr) GTEST_SKIP() << "runs only as the child of KilledPlayConverges";
  const std::string text = spec;
  Config c = world_config(text.substr(0, text.find('|')));
  set_config(c);
  PlayRequest r;
  r.account = OfflineAccount{"Alex_1"};
  // Everything after the first '|' is the install folder.
  r.install_folder = text.substr(text.find('|') + 1);
  r.shared = std::make_shared<SharedState>();
  r.ctx = std::make_shared<HeadlessGui>();
  (void)run_play(r);
}

// The stalled mod gets no status after a 3 s stall; the child, this same test binary filtered to
// the child test, is killed once that request has been seen and 300 ms more have passed.
TEST_F(PlayRoad, PlayKilledBetweenDownloadsAndStateWriteConvergesOnTheNextPlay) {
  // One mod answers only after a long stall: the child is killed while it waits, after the
  // game installation and the other pack files, before pack-state.json is written.
  const std::string stalled = "/assets/pack/files/mods/sodium-fabric-0.5.3.jar";
  world->server().fault(stalled, {.status = 0, .stall = std::chrono::seconds(3)});
  RunningChild child(
      {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=PlayRoadChild.RunsOnePlay"},
      {{k_child_env, world->base() + "|" + install.string()}});
  ASSERT_TRUE(child.started());
  (void)eventually([&] { return world->server().request_count(stalled) != 0; },
                   std::chrono::seconds(60), std::chrono::milliseconds(10));
  // Let the other downloads of that batch land.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(child.pid(), SIGKILL);
  // A child ended by SIGKILL is expected to report -1.
  EXPECT_EQ(child.wait(), -1);
  // Exactly one request for the stalled mod: no retry got in before the kill.
  ASSERT_EQ(world->server().request_count(stalled), 1U);
  // Other downloads landed but the state file was never written, the half-finished install the
  // next play must repair.
  EXPECT_FALSE(fs::exists(install / "pack-state.json"));
  EXPECT_TRUE(fs::exists(install / "game" / "config/vantori.json"));

  // With the fault cleared, a normal play must converge on the complete pack and the usual command
  // line.
  world->server().clear_faults();
  const StandInRecord record = play(request(OfflineAccount{"Alex_1"}));
  EXPECT_EQ(record.argv,
            expected_command(install, install / "game", OfflineAccount{"Alex_1"}, 4096, false));
  expect_pack_in_place(install, false);
}

}  // namespace
}  // namespace vantori::test
