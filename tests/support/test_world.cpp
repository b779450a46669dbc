/*
 * Plays every service of the local test world on one TestServer. world_config aims a Config at a
 * base address, and the TestWorld constructor registers a handler for each endpoint. Sign-in is a
 * chain: /ms hands out "ms-access-N", which the /xbl handler requires in its ticket; /xsts
 * requires the /xbl token, and the /mc login requires the XSTS token and user hash. Handlers run
 * on the server's threads and share refresh_tokens_, polls_, issued_ and token_forms_ under
 * mutex_. Pack serving returns the files that should land in the game folder, which wanted_files
 * filters by the optional-mod choices.
 */
#include "support/test_world.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/digest.hpp"
#include "support/auth_fakes.hpp"
#include "support/png_picture.hpp"
#include "support/service_paths.hpp"

namespace vantori::test {
namespace {

using nlohmann::json;

constexpr const char* k_world_client_id = "7c1d4f2e-0b3a-4c5d-9e8f-a1b2c3d4e5f6";
constexpr const char* k_user_hash = "7356";
constexpr const char* k_xbl_token = "xbl-token-world";
constexpr const char* k_xsts_token = "xsts-token-world";
constexpr const char* k_mc_token_prefix = "mc-access-";
constexpr const char* k_mc_version = "1.20.1";
constexpr const char* k_loader_version = "0.14.22";

std::filesystem::path java_dir() {
  return VANTORI_WORLD_JAVA_DIR;
}
std::filesystem::path runtime_image() {
  return java_dir() / "runtime";
}
std::filesystem::path standin_jar() {
  return java_dir() / "standin.jar";
}

// Sets both status and JSON body, so a handler that calls this and returns has answered
// completely.
void answer_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The form pairs of a request body in the order sent, decoded, as "key=value&...".
std::string form_text(const httplib::Request& req) {
  // Decodes pair by pair rather than the whole body, so an encoded '&' inside a value cannot be
  // mistaken for a separator. Example: "a=1&b=x%20y" gives "a=1&b=x y". An empty body gives "",
  // and a trailing '&' keeps a trailing '&'.
  std::string out;
  std::size_t start = 0;
  while (start <= req.body.size()) {
    const std::size_t end = std::min(req.body.find('&', start), req.body.size());
    if (!out.empty()) out += '&';
    // The true argument makes '+' read as a space, as form encoding writes it.
    out += httplib::detail::decode_url(req.body.substr(start, end - start), true);
    start = end + 1;
  }
  return out;
}

json parse_body(const httplib::Request& req) {
  // allow_exceptions is false, so a malformed body yields a discarded value rather than throwing.
  // Callers test is_object() before reading members.
  return json::parse(req.body, nullptr, false);
}

// The member of the request's JSON body at `pointer`; null when the body is no object or lacks it.
json body_member(const httplib::Request& req, const json::json_pointer& pointer) {
  const json body = parse_body(req);
  // value() with a pointer returns the null default when the path is absent, so callers only need
  // a type check on the result.
  return body.is_object() ? body.value(pointer, json()) : json();
}

}  // namespace

// Every service gets its own path prefix on the same server, matching the prefixes the TestWorld
// handlers are registered under.
Config world_config(const std::string& base) {
  Config c = default_config();
  c.asset_server = base + "/assets";
  c.event_server = base + "/events";
  c.oauth_client_id = k_world_client_id;
  c.ms_identity = base + "/ms";
  c.xbl_auth = base + "/xbl";
  c.xbl_site_name = "user.auth.xboxlive.com";
  c.xbl_relying_party = "http://auth.xboxlive.com";
  c.xsts = base + "/xsts";
  c.mc_relying_party = "rp://api.minecraftservices.com/";
  c.mc_services = base + "/mc";
  c.mc_web_domain = "minecraft.net";
  c.mojang_api = base + "/mojang";
  c.session_server = base + "/session";
  // Upper-case scheme: the skin lookup rewrites only "http://" to https.
  c.default_skin = "HTTP://" + base.substr(7) + "/textures/texture/default";
  c.version_manifest = base + "/game";
  c.runtime_meta = base + "/game";
  c.asset_objects = base + "/game/objects";
  c.fabric_meta = base + "/game";
  c.fabric_maven = base + "/game/fabric-maven/";
  c.curseforge_files = base + "/curseforge";
  c.link_x = base + "/links/x";
  c.link_github = base + "/links/github";
  c.link_discord = base + "/links/discord";
  return c;
}

std::optional<std::string> TestWorld::java_missing() {
  // Both the jar and the runtime's java binary must exist. Either one alone still reports the
  // world as lacking Java.
  if (!std::filesystem::exists(standin_jar()) ||
      !std::filesystem::exists(runtime_image() / "bin" / "java")) {
    return fmt::format(
        "no stand-in Java in {} (javac, jar and jlink of openjdk-17-jdk-headless build it)",
        java_dir().string());
  }
  return std::nullopt;
}

// server_ is listening once constructed, before any handler below is registered. Until its handler
// is added, a request gets the server's unmatched answer.
TestWorld::TestWorld(WorldOptions options) : options_(options), server_(options.port) {
  // The real runtime is served only when asked for and actually built. Otherwise real_java_ stays
  // false and GameServers gets no runtime image or loader jar.
  real_java_ = options_.real_java && !java_missing();
  GameServerOptions game{.mc = k_mc_version,
                         .loader = k_loader_version,
                         .asset_objects = options_.asset_objects,
                         .component = "java-runtime-gamma",
                         .server = &server_,
                         .prefix = "/game",
                         .point_config = false,
                         .quick_play = true};
  if (real_java_) {
    game.runtime_image = runtime_image();
    game.loader_jar = standin_jar();
  }
  // Created before the serve_* calls, so the /game handlers exist alongside the world's own.
  game_ = std::make_unique<GameServers>(game);
  // Seeds the refresh set so a refresh grant with the stored token succeeds before any token was
  // issued.
  refresh_tokens_.insert(k_stored_refresh_token);
  serve_identity();
  serve_xbox_and_game_services();
  serve_profiles_and_skins();
  serve_launcher_documents();
  serve_community_pack(options_.extra_mods);
  serve_event();
}

// Pauses, timeouts and `second` are shortened so retries and waits in tests finish quickly against
// the local server.
Config TestWorld::config() const {
  Config c = world_config(base());
  c.retry_pauses = {std::chrono::milliseconds{5}, std::chrono::milliseconds{5}};
  c.connect_timeout = std::chrono::seconds{5};
  c.read_timeout = std::chrono::seconds{10};
  c.second = std::chrono::milliseconds{20};
  return c;
}

// An expires_at of 1 lies before any current time, so the account's game token counts as expired
// and a Play must refresh it with the stored refresh token.
MicrosoftAccount TestWorld::expired_account() const {
  return {.name = k_world_player,
          .uuid = k_world_uuid,
          .access_token = "mc-access-stale",
          .refresh_token = k_stored_refresh_token,
          .expires_at = 1};
}

std::vector<std::string> TestWorld::token_forms() const {
  // Copied under the lock because the token handler appends on the server's threads.
  std::lock_guard lock(mutex_);
  return token_forms_;
}

void TestWorld::serve_identity() {
  server_.on("POST", std::string("/ms") + k_device_code_path,
             [this](const httplib::Request& req, httplib::Response& res) {
               // The client id is checked before the lock is taken. A wrong one gets a 400 and
               // creates no device code.
               if (req.get_param_value("client_id") != k_world_client_id) {
                 answer_json(
                     res, 400,
                     {{"error", "unauthorized_client"}, {"error_description", "unknown client"}});
                 return;
               }
               std::lock_guard lock(mutex_);
               // Codes are numbered by how many are waiting at that moment, e.g. "device-0" for
               // the first.
               const std::string code = fmt::format("device-{}", polls_.size());
               polls_[code] = 0;
               answer_json(res, 200,
                           {{"user_code", "VNTR-2026"},
                            {"device_code", code},
                            {"verification_uri", base() + "/ms/device"},
                            {"expires_in", 900},
                            {"interval", options_.poll_interval},
                            {"message", "Abre la página e introduce el código."}});
             });
  server_.on("GET", "/ms/device", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><body><h1>Mundo de prueba de Vantori</h1>"
        "<p>El código se acepta solo.</p></body></html>",
        "text/html; charset=utf-8");
  });
  server_.on("POST", std::string("/ms") + k_token_path,
             [this](const httplib::Request& req, httplib::Response& res) {
               std::lock_guard lock(mutex_);
               // Recorded before any check, so token_forms() also shows forms that were rejected.
               token_forms_.push_back(form_text(req));
               const std::string grant = req.get_param_value("grant_type");
               auto issue = [&] {
                 // issued_ is shared with the /mc login handler, so N counts every token handed
                 // out by either. Example: the first issue gives "ms-access-1" and "ms-refresh-1".
                 const int n = ++issued_;
                 const std::string refresh = fmt::format("ms-refresh-{}", n);
                 // Refresh tokens are only ever added, so a used refresh token stays valid for
                 // later refreshes.
                 refresh_tokens_.insert(refresh);
                 answer_json(res, 200,
                             {{"token_type", "Bearer"},
                              {"scope", "XboxLive.signin offline_access"},
                              {"expires_in", 3600},
                              {"access_token", fmt::format("ms-access-{}", n)},
                              {"refresh_token", refresh}});
               };
               if (req.get_param_value("client_id") != k_world_client_id) {
                 answer_json(res, 400, {{"error", "unauthorized_client"}});
               } else if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
                 // A code already exchanged for tokens has been erased, so polling it again
                 // answers expired_token.
                 auto it = polls_.find(req.get_param_value("device_code"));
                 if (it == polls_.end()) {
                   answer_json(res, 400, {{"error", "expired_token"}});
                 } else if (it->second++ < options_.pending_polls) {
                   answer_json(res, 400, {{"error", "authorization_pending"}});
                 } else {
                   polls_.erase(it);
                   issue();
                 }
               } else if (grant == "refresh_token" &&
                          refresh_tokens_.contains(req.get_param_value("refresh_token"))) {
                 issue();
               } else {
                 answer_json(res, 400,
                             {{"error", "invalid_grant"},
                              {"error_description", "refresh token not known"}});
               }
             });
}

void TestWorld::serve_xbox_and_game_services() {
  server_.on("POST", std::string("/xbl") + k_xbl_path,
             [](const httplib::Request& req, httplib::Response& res) {
               // Only an access token issued by /ms, sent as "d=<token>", passes. A missing or
               // non-string ticket gets a bare 400.
               const json ticket = body_member(req, "/Properties/RpsTicket"_json_pointer);
               if (!ticket.is_string() || !ticket.get<std::string>().starts_with("d=ms-access-")) {
                 res.status = 400;
                 return;
               }
               answer_json(res, 200,
                           {{"IssueInstant", "2026-12-15T00:00:00Z"},
                            {"Token", k_xbl_token},
                            {"DisplayClaims", {{"xui", json::array({{{"uhs", k_user_hash}}})}}}});
             });
  server_.on("POST", std::string("/xsts") + k_xsts_path,
             [](const httplib::Request& req, httplib::Response& res) {
               const json tokens = body_member(req, "/Properties/UserTokens"_json_pointer);
               // The token list must be exactly the single /xbl token. An extra or different token
               // gets the 401.
               if (tokens != json::array({k_xbl_token})) {
                 answer_json(res, 401, {{"Identity", "0"}, {"XErr", 2148916235U}});
                 return;
               }
               answer_json(res, 200,
                           {{"Token", k_xsts_token},
                            {"DisplayClaims", {{"xui", json::array({{{"uhs", k_user_hash}}})}}}});
             });
  server_.on("POST", std::string("/mc") + k_login_path,
             [this](const httplib::Request& req, httplib::Response& res) {
               const json body = parse_body(req);
               // The identity token must combine the user hash and the XSTS token both handed out
               // above, here "XBL3.0 x=7356;xsts-token-world".
               const std::string expected =
                   fmt::format("XBL3.0 x={};{}", k_user_hash, k_xsts_token);
               if (!body.is_object() || body.value("identityToken", "") != expected) {
                 answer_json(res, 401, {{"error", "UnauthorizedOperationException"}});
                 return;
               }
               // Locked only to bump the issued_ counter it shares with the token endpoint.
               std::lock_guard lock(mutex_);
               answer_json(res, 200,
                           {{"username", "world-user"},
                            {"access_token", fmt::format("{}{}", k_mc_token_prefix, ++issued_)},
                            {"token_type", "Bearer"},
                            {"expires_in", 86400}});
             });
  server_.on("GET", std::string("/mc") + k_profile_path,
             [](const httplib::Request& req, httplib::Response& res) {
               // Only the "Bearer mc-access-" prefix is checked, so any game token passes,
               // including the "mc-access-stale" of expired_account.
               if (!req.get_header_value("Authorization")
                        .starts_with(std::string("Bearer ") + k_mc_token_prefix)) {
                 res.status = 401;
                 return;
               }
               answer_json(
                   res, 200,
                   {{"id", k_world_uuid}, {"name", k_world_player}, {"skins", json::array()}});
             });
}

void TestWorld::serve_profiles_and_skins() {
  server_.on_prefix("GET", "/mojang/users/profiles/minecraft/",
                    [](const httplib::Request& req, httplib::Response& res) {
                      // The name is the last path segment. Hashing it with a fixed prefix gives
                      // the same id for the same name on every request.
                      const std::string name = req.path.substr(req.path.rfind('/') + 1);
                      answer_json(res, 200, {{"id", md5_hex("world:" + name)}, {"name", name}});
                    });
  server_.on_prefix(
      "GET", "/session/session/minecraft/profile/",
      [this](const httplib::Request& req, httplib::Response& res) {
        // The profile id is the last path segment. Any id gets a profile, and its skin address
        // points back at /textures with that id.
        const std::string id = req.path.substr(req.path.rfind('/') + 1);
        // Ids whose last digit is odd wear the slim model.
        const bool slim = !id.empty() && (id.back() - '0') % 2 == 1;
        // Upper-case scheme, as in world_config's default skin, so the skin lookup leaves the
        // address on plain HTTP.
        json skin = {{"url", "HTTP://" + base().substr(7) + "/textures/texture/" + id}};
        if (slim) skin["metadata"] = {{"model", "slim"}};
        const json textures = {
            {"timestamp", 1765756800000}, {"profileId", id}, {"textures", {{"SKIN", skin}}}};
        answer_json(
            res, 200,
            {{"id", id},
             {"name", "world"},
             {"properties",
              json::array({{{"name", "textures"}, {"value", encode_base64(textures.dump())}}})}});
      });
  // Every skin is a 64x64 picture of one colour taken from its id.
  server_.on_prefix("GET", "/textures/texture/",
                    [](const httplib::Request& req, httplib::Response& res) {
                      // The full request path is hashed and cut to 24 bits for an RGB colour, so a
                      // path gets the same colour within a run.
                      const unsigned colour =
                          static_cast<unsigned>(std::hash<std::string>{}(req.path)) & 0xFFFFFFU;
                      res.set_content(png_picture(64, 64, colour), "image/png");
                    });
}

void TestWorld::serve_launcher_documents() {
  // Registered as GET answers with fixed bodies. ads.json embeds absolute addresses on this
  // server, built from base().
  server_.serve(
      "/assets/launcher/latest.json",
      json{{"version", k_launcher_version}, {"macos", "https://vantori.example/launcher"}}.dump(),
      "application/json");
  server_.serve("/assets/launcher/ads.json",
                json{{"left",
                      {{"image", base() + "/assets/ads/left.png"},
                       {"title", "Servidor Vantori"},
                       {"url", base() + "/links/server"}}},
                     {"right",
                      {{"image", base() + "/assets/ads/right.png"},
                       {"title", "Tienda de la comunidad"},
                       {"url", base() + "/links/store"}}}}
                    .dump(),
                "application/json");
  server_.serve("/assets/ads/left.png", png_picture(320, 180, 0x3A7D44), "image/png");
  server_.serve("/assets/ads/right.png", png_picture(320, 180, 0xB5563A), "image/png");
}

std::vector<WorldFile> TestWorld::serve_pack_at(const std::string& folder,
                                                std::vector<WorldMod> mods,
                                                const std::vector<PackFileSpec>& plain) {
  // Example: folder "pack" gives "/assets/pack", and its mod files go below "/assets/pack/files/".
  const std::string prefix = "/assets/" + folder;
  std::vector<PackFileSpec> listed = plain;
  std::vector<WorldFile> lands;
  for (const auto& file : plain) {
    // Plain files default to sha256 when their spec names no hash format. That digest is what
    // lands[] records as the expected hash.
    const std::string kind = file.hash_format.value_or("sha256");
    lands.push_back({file.path, file.body, digest_for(kind, file.body), file.preserve, {}});
  }
  for (auto& mod : mods) {
    MetaSpec& meta = mod.meta;
    // The digest must be filled in before meta_toml_text below, so the served meta file carries
    // it.
    meta.hash = digest_for(meta.hash_format, mod.body);
    // The meta file's directory with its trailing slash, e.g. "mods/sodium.pw.toml" gives "mods/",
    // or "" when there is no slash. The mod lands in that same directory.
    const std::string folder_of_meta = mod.meta_path.rfind('/') == std::string::npos
                                           ? ""
                                           : mod.meta_path.substr(0, mod.meta_path.rfind('/') + 1);
    if (meta.curseforge_id) {
      // The id is split as id/1000 and id%1000. Example: 4770828 serves
      // "/curseforge/files/4770/828/<filename>". meta.url stays unset on this branch.
      server_.serve(fmt::format("/curseforge/files/{}/{}/{}", *meta.curseforge_id / 1000,
                                *meta.curseforge_id % 1000, meta.filename),
                    mod.body);
    } else {
      const std::string path = fmt::format("{}/files/{}{}", prefix, folder_of_meta, meta.filename);
      server_.serve(path, mod.body);
      // The absolute address goes into the meta file, so the client downloads from this server.
      meta.url = server_.url(path);
    }
    // Every mod's meta file is listed in the index, server-only ones included.
    listed.push_back({.path = mod.meta_path, .body = meta_toml_text(meta), .metafile = true});
    // Server-only mods keep their meta file in the index but never land in the game folder, so
    // they are left out of lands.
    if (meta.side == "server") continue;
    std::optional<bool> optional_default;
    // Left unset for mods that are not optional, which is how wanted_files tells them apart.
    if (meta.optional.value_or(false)) optional_default = meta.default_;
    lands.push_back({folder_of_meta + meta.filename, mod.body, meta.hash, false, optional_default});
  }
  // Served only after every meta file is built, so the index and its hashes match the texts
  // served.
  serve_pack(server_, prefix, listed, {},
             fmt::format("minecraft = \"{}\"\nfabric = \"{}\"\n", k_mc_version, k_loader_version));
  return lands;
}

void TestWorld::serve_community_pack(std::size_t extra_mods) {
  // Each mod's jar bytes are "mod jar of <name>", so every mod has distinct bytes and digests.
  auto mod = [](std::string meta_path, std::string name, std::string filename,
                std::string hash_format) {
    WorldMod m{.meta_path = std::move(meta_path), .meta = {}, .body = "mod jar of " + name};
    m.meta.name = std::move(name);
    m.meta.filename = std::move(filename);
    m.meta.hash_format = std::move(hash_format);
    return m;
  };
  std::vector<WorldMod> mods;
  mods.push_back(mod("mods/sodium.pw.toml", "Sodium", "sodium-fabric-0.5.3.jar", "sha512"));
  mods.push_back(mod("mods/lithium.pw.toml", "Lithium", "lithium-fabric-0.11.2.jar", "sha1"));
  // Takes the mod by value and returns it, so one mod can be wrapped inline.
  auto optional = [](WorldMod m, bool on, std::string description) {
    m.meta.optional = true;
    m.meta.default_ = on;
    m.meta.description = std::move(description);
    return m;
  };
  mods.push_back(optional(mod("mods/iris.pw.toml", "Iris Shaders", "iris-1.6.10.jar", "sha256"),
                          true, "Sombras y agua con shaders"));
  mods.push_back(optional(
      mod("mods/xaeros-minimap.pw.toml", "Xaero's Minimap", "xaeros-minimap-23.9.jar", "sha1"),
      false, "Minimapa en la esquina"));
  WorldMod server_only =
      mod("mods/spark-server.pw.toml", "Spark (servidor)", "spark-server.jar", "sha1");
  // Marks the mod server-side, so serve_pack_at lists its meta file but leaves it out of the
  // landed files.
  server_only.meta.side = "server";
  mods.push_back(server_only);
  WorldMod curseforge =
      mod("mods/appleskin.pw.toml", "AppleSkin", "appleskin-fabric-2.5.1.jar", "sha1");
  // Having a curseforge id sends this mod's jar to the /curseforge paths instead of the pack's
  // files.
  curseforge.meta.curseforge_id = 4770828;
  mods.push_back(curseforge);
  // Example: i = 7 gives "mods/extra-007.pw.toml" and "extra-007.jar". These extras are plain sha1
  // mods.
  for (std::size_t i = 0; i < extra_mods; ++i) {
    mods.push_back(mod(fmt::format("mods/extra-{:03}.pw.toml", i), fmt::format("Extra {}", i),
                       fmt::format("extra-{:03}.jar", i), "sha1"));
  }
  const std::vector<PackFileSpec> plain = {
      {.path = "config/vantori.json", .body = "{\"servidor\":\"play.vantori.example\"}\n"},
      {.path = "options.txt", .body = "lang:es_es\nguiScale:2\n", .preserve = true},
      {.path = "resourcepacks/Vantori Textures.zip",
       .body = "zip of the community's textures",
       .hash_format = "sha1"},
  };
  // The result is what pack_files(false) returns.
  community_pack_ = serve_pack_at("pack", std::move(mods), plain);
}

void TestWorld::serve_event() {
  WorldMod mod{
      .meta_path = "mods/evento-verano.pw.toml", .meta = {}, .body = "mod jar of the summer event"};
  mod.meta.name = "Evento de verano";
  mod.meta.filename = "evento-verano-1.0.jar";
  mod.meta.hash_format = "sha256";
  const std::vector<PackFileSpec> plain = {
      {.path = "config/evento.json", .body = "{\"evento\":\"verano\"}\n"},
  };
  // Served below "/assets/events/verano". The redeem answer points its pack url there.
  event_pack_ = serve_pack_at("events/verano", {mod}, plain);
  server_.serve("/assets/events/verano/banner.png", png_picture(640, 200, 0xF2B134), "image/png");

  server_.on("POST", "/events/v1/redeem",
             [this](const httplib::Request& req, httplib::Response& res) {
               const json body = parse_body(req);
               // A body that is not a JSON object, or lacks "code", gives "", which falls through
               // to the 404.
               const std::string code = body.is_object() ? body.value("code", "") : "";
               // The ended and limited codes are tested before the accepted one, and each answers
               // only its own status.
               if (code == k_ended_event_code) {
                 answer_json(res, 410, {{"error", "ended"}});
               } else if (code == k_limited_event_code) {
                 answer_json(res, 429, {{"error", "rate limited"}});
               } else if (code != k_event_code) {
                 answer_json(res, 404, {{"error", "unknown code"}});
               } else {
                 answer_json(res, 200,
                             {{"id", k_event_id},
                              {"name", "Evento de verano"},
                              {"image", base() + "/assets/events/verano/banner.png"},
                              {"url", base() + "/links/verano"},
                              {"ram_mb", k_event_ram_mb},
                              {"server", k_event_server_address},
                              {"pack", {{"url", base() + "/assets/events/verano/pack.toml"}}}});
               }
             });
}

std::map<std::string, std::string> TestWorld::wanted_files(
    const std::unordered_map<std::string, bool>& choices, bool event) const {
  std::map<std::string, std::string> out;
  // Every file that lands is kept unless it is an optional mod that is switched off.
  for (const auto& file : pack_files(event)) {
    if (file.optional_default) {
      // Choices are keyed by the landed path, e.g. "mods/iris-1.6.10.jar", not by the meta path. A
      // mod with no choice keeps its default: with no choices, Iris is in and Xaero's Minimap is
      // out.
      auto it = choices.find(file.path);
      if (!(it != choices.end() ? it->second : *file.optional_default)) continue;
    }
    out[file.path] = file.hash;
  }
  return out;
}

}  // namespace vantori::test
