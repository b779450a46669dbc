/*
 * Runs a full set of local servers and a scripted game for the Play tests. The constructor points
 * config() at the asset and event servers, shortens the configured pauses, gives the token
 * endpoint a default answer and sets the "java" script. It then serves a community pack and an
 * event pack, and gives the event server a redeem answer. request() builds a PlayRequest that
 * installs under the world's temporary folder. game_run() reads the record the script writes on
 * launch and then deletes it. request_count() and reset_counts() cover all four servers together.
 */
#include "game/play_world.hpp"

#include <nlohmann/json.hpp>

#include "support/recording_java.hpp"
#include "support/served_pack.hpp"

namespace vantori::test {
namespace {

namespace fs = std::filesystem;

// Both packs ask for the same game and loader versions, so the event road can reuse the
// installation shared at the install root.
constexpr const char* k_versions = "minecraft = \"1.20.1\"\nfabric = \"0.14.22\"\n";

struct ModSpec {
  std::string meta;  // meta file path
  std::string file;  // file name of the mod
  std::string body;
  // When set, the mod is optional and this value is its default, so `true` installs it and `false`
  // leaves it out. Unset means a required mod.
  std::optional<bool> default_on{};  // optional mod with this default
  bool server_only = false;
};

// Serves the mods' files and returns the index entries of their meta files.
std::vector<PackFileSpec> mod_entries(TestServer& server, const std::vector<ModSpec>& mods) {
  std::vector<PackFileSpec> files;
  for (const ModSpec& mod : mods) {
    const std::string path = "/files/" + mod.file;
    server.serve(path, mod.body);
    MetaSpec meta;
    meta.name = "Mod " + mod.file;
    meta.filename = mod.file;
    meta.url = server.url(path);
    meta.hash = digest_for("sha1", mod.body);
    if (mod.default_on) {
      meta.optional = true;
      meta.default_ = *mod.default_on;
      meta.description = "optional " + mod.file;
    }
    if (mod.server_only) meta.side = "server";
    files.push_back({mod.meta, meta_toml_text(meta), true});
  }
  return files;
}

}  // namespace

std::string GameRun::after(const std::string& flag) const {
  // Stopping at size-1 means a flag in last place has no value and yields "". So "" means the flag
  // is absent or its value is empty.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == flag) return arguments[i + 1];
  }
  return "";
}

PlayWorld::PlayWorld() {
  Config c = config();  // the services set by `auth` and `game`
  c.asset_server = packs.url();
  c.event_server = events.url();
  // The configured pauses drop to 1 ms, so retry rounds, such as the 30-attempt autoplay failure
  // row, finish quickly.
  c.second = std::chrono::milliseconds{1};
  c.retry_pauses = {std::chrono::milliseconds{1}, std::chrono::milliseconds{1}};
  set_config(c);

  // By default a refresh returns "ms-new" and "refresh-new". Tests that need another answer
  // override this before running.
  auth.answer("POST", k_token_path, 200,
              R"({"token_type":"Bearer","access_token":"ms-new","refresh_token":"refresh-new"})");
  // The script answers "-version" with a Java 17 version line on stderr and exits 0. Any other
  // call is the game launch: the script records it and prints "game output", which ends up in
  // last-launch.log.
  game.set_java_script(recording_java_script(record_,
                                             "if [ \"$1\" = \"-version\" ]; then\n"
                                             "  echo 'openjdk version \"17.0.8\" 2023-07-18' >&2\n"
                                             "  exit 0\n"
                                             "fi\n",
                                             "echo 'game output'\n"));

  // This gives one required mod, one optional mod on by default, one optional mod off by default
  // and one server-only mod. Only a.jar and o.jar belong in community_files().
  auto community = mod_entries(packs, {{"mods/a.pw.toml", "a.jar", "mod a"},
                                       {"mods/o.pw.toml", "o.jar", "mod o", true},
                                       {"mods/off.pw.toml", "off.jar", "mod off", false},
                                       {"mods/s.pw.toml", "s.jar", "server mod", {}, true}});
  // The config file is a plain index entry, not a mod meta file. That is why digests_of hashes
  // config/ paths with sha256.
  community.insert(community.begin(), {"config/options.txt", "fov:70", false, true});
  serve_pack(packs, "/pack", community, {}, k_versions);

  auto event_pack = mod_entries(packs, {{"mods/e.pw.toml", "e.jar", "event mod"}});
  event_pack.insert(event_pack.begin(), {"config/event.txt", "event config"});
  serve_pack(packs, "/event", event_pack, {}, k_versions);

  // ram_mb and the "host:port" server here are what the event road turns into -Xmx2048M, --server
  // and --port.
  const std::string answer = nlohmann::json{{"id", k_event_id},
                                            {"name", "Verano"},
                                            {"ram_mb", 2048},
                                            {"server", "play.example:25570"},
                                            {"pack", {{"url", packs.url("/event/pack.toml")}}}}
                                 .dump();
  events.answer("POST", "/v1/redeem", 200, answer);
}

PlayWorld::~PlayWorld() = default;  // `auth` puts the default config back

std::map<std::string, std::string> PlayWorld::community_files() {
  return {{"config/options.txt", "fov:70"}, {"mods/a.jar", "mod a"}, {"mods/o.jar", "mod o"}};
}

std::map<std::string, std::string> PlayWorld::event_files() {
  return {{"config/event.txt", "event config"}, {"mods/e.jar", "event mod"}};
}

PlayRequest PlayWorld::request(Account account) const {
  PlayRequest r;
  r.account = std::move(account);
  r.install_folder = install_;
  r.ram_mb = 3000;
  r.shared = shared;
  r.ctx = gui;
  return r;
}

std::optional<GameRun> PlayWorld::game_run(std::chrono::seconds limit) const {
  auto lines = wait_for_record(record_, limit, std::chrono::milliseconds(5));
  if (!lines) return std::nullopt;
  GameRun run;
  // An empty record gives a GameRun with no folder and no arguments. Otherwise the first line is
  // the working folder and the rest are arguments.
  if (!lines->empty()) {
    run.working_folder = lines->front();
    run.arguments.assign(lines->begin() + 1, lines->end());
  }
  // The record is removed so that a later call waits for the next launch rather than rereading
  // this one.
  fs::remove(record_);
  return run;
}

std::size_t PlayWorld::request_count() {
  return auth.server.request_count() + game.server().request_count() + packs.request_count() +
         events.request_count();
}

void PlayWorld::reset_counts() {
  auth.server.reset_counts();
  game.server().reset_counts();
  packs.reset_counts();
  events.reset_counts();
}

}  // namespace vantori::test
