#include "support/game_servers.hpp"

#include <fmt/format.h>

#include "net/digest.hpp"
#include "state/config.hpp"

namespace vantori::test {
namespace {

using nlohmann::json;

constexpr const char* k_java_ok =
    "#!/bin/sh\n"
    "if [ \"$1\" = \"-version\" ]; then\n"
    "  echo 'openjdk version \"17.0.8\" 2023-07-18' >&2\n"
    "  exit 0\n"
    "fi\n"
    "exit 3\n";

}  // namespace

GameServers::GameServers(GameServerOptions options) : options_(std::move(options)) {
  Config c = config();
  c.version_manifest = server_.url();
  c.runtime_meta = server_.url();
  c.asset_objects = server_.url("/objects");
  c.fabric_meta = server_.url();
  c.fabric_maven = server_.url("/fabric-maven/");
  c.retry_pauses = {std::chrono::milliseconds{1}, std::chrono::milliseconds{1}};
  set_config(std::move(c));
  build(k_java_ok);
}

std::string GameServers::version_path() const {
  return fmt::format("/v1/packages/0123abcd/{}.json", options_.mc);
}

std::string GameServers::profile_path() const {
  return fmt::format("/v2/versions/loader/{}/{}/profile/json", options_.mc, options_.loader);
}

std::string GameServers::runtime_list_path() {
  return "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
}

std::string GameServers::client_path() const {
  return fmt::format("/v1/objects/client/{}.jar", options_.mc);
}

json GameServers::host(const std::string& path, std::string body) {
  json entry = {{"url", server_.url(path)},
                {"sha1", digest_hex(DigestKind::Sha1, body)},
                {"size", body.size()}};
  server_.serve(path, std::move(body));
  return entry;
}

void GameServers::replace_body(const std::string& path, std::string body) {
  server_.serve(path, std::move(body));
}

void GameServers::serve_runtime_list(const json& list) {
  server_.serve(runtime_list_path(), list.dump(), "application/json");
}

void GameServers::set_java_script(const std::string& script) {
  build(script);
}

void GameServers::build(const std::string& script) {
  installed_.clear();
  downloads_ = 0;
  const std::string& mc = options_.mc;
  auto file = [this](const std::string& relative) {
    installed_.insert(relative);
    ++downloads_;
  };

  // Version manifest: another version first, then ours.
  server_.serve(
      manifest_path(),
      json{{"latest", {{"release", mc}}},
           {"versions", json::array({{{"id", "1.19.4"}, {"url", server_.url("/nothing.json")}},
                                     {{"id", mc}, {"url", server_.url(version_path())}}})}}
          .dump(),
      "application/json");

  // Fabric profile: asm also appears in the version document, whose copy must lose.
  json fabric_libraries = json::array();
  const std::pair<const char*, bool> fabric_names[] = {
      {"org.ow2.asm:asm:9.5", true},
      {"net.fabricmc:intermediary:1.20.1", true},
      {"net.fabricmc:fabric-loader:0.14.22", false},  // from the default maven
  };
  for (const auto& [name, own_url] : fabric_names) {
    const std::string n = name;
    const auto a = n.find(':');
    const auto b = n.find(':', a + 1);
    std::string group = n.substr(0, a);
    for (char& ch : group) ch = ch == '.' ? '/' : ch;
    const std::string artifact = n.substr(a + 1, b - a - 1);
    const std::string ver = n.substr(b + 1);
    const std::string path = fmt::format("{}/{}/{}/{}-{}.jar", group, artifact, ver, artifact, ver);
    const std::string base = own_url ? "/maven" : "/fabric-maven";
    json served = host(fmt::format("{}/{}", base, path), "jar of " + n);
    json library = {{"name", n}, {"sha1", served["sha1"]}, {"size", served["size"]}};
    if (own_url) library["url"] = server_.url("/maven/");
    fabric_libraries.push_back(library);
    file("libraries/" + path);
  }
  server_.serve(profile_path(),
                json{{"id", fmt::format("fabric-loader-{}-{}", options_.loader, mc)},
                     {"inheritsFrom", mc},
                     {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                     {"arguments",
                      {{"game", json::array()},
                       {"jvm", json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}}},
                     {"libraries", fabric_libraries}}
                    .dump(),
                "application/json");

  // Version libraries with rules and classifiers.
  json libraries = json::array();
  auto library = [&](const std::string& name, const std::string& path, const json& rules,
                     bool installed) {
    json artifact = host("/libraries/" + path, "jar of " + name);
    artifact["path"] = path;
    json entry = {{"name", name}, {"downloads", {{"artifact", artifact}}}};
    if (!rules.is_null()) entry["rules"] = rules;
    libraries.push_back(entry);
    if (installed) file("libraries/" + path);
  };
  const json osx_only = json::parse(R"([{"action": "allow", "os": {"name": "osx"}}])");
  const json windows_only = json::parse(R"([{"action": "allow", "os": {"name": "windows"}}])");
  const json not_osx =
      json::parse(R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])");
  library("org.ow2.asm:asm:9.3", "org/ow2/asm/asm/9.3/asm-9.3.jar", json(), false);
  library("com.mojang:brigadier:1.1.8", "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar", json(),
          true);
  library("org.lwjgl:lwjgl:3.3.1", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar", json(), true);
  library("org.lwjgl:lwjgl:3.3.1:natives-macos",
          "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar", osx_only, true);
  library("org.lwjgl:lwjgl:3.3.1:natives-windows",
          "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar", windows_only, false);
  library("tv.twitch:twitch:5.16", "tv/twitch/twitch/5.16/twitch-5.16.jar", not_osx, false);
  // Old-style natives: classifiers only, no artifact; nothing to fetch.
  libraries.push_back(json::parse(R"({"name": "ca.weblite:java-objc-bridge:1.0.0",
      "downloads": {"classifiers": {"natives-osx": {"path": "x.jar", "url": "u"}}},
      "natives": {"osx": "natives-osx"}, "rules": [{"action": "allow", "os": {"name": "osx"}}]})"));

  const json client = host(client_path(), "client jar of " + mc);
  file(fmt::format("versions/{}/{}.jar", mc, mc));

  // Asset index with its objects.
  json objects = json::object();
  for (std::size_t i = 0; i < options_.asset_objects; ++i) {
    const std::string body = fmt::format("asset object number {}", i);
    const std::string hash = digest_hex(DigestKind::Sha1, body);
    const std::string prefix = hash.substr(0, 2);
    host(fmt::format("/objects/{}/{}", prefix, hash), body);
    objects[fmt::format("minecraft/sounds/sound{}.ogg", i)] = {{"hash", hash},
                                                               {"size", body.size()}};
    file(fmt::format("assets/objects/{}/{}", prefix, hash));
  }
  // Real indexes list some objects under two names; the file is fetched once.
  if (options_.asset_objects > 0) objects["minecraft/sounds/alias.ogg"] = objects.begin().value();
  json asset_index = host("/indexes/5.json", json{{"objects", objects}}.dump());
  asset_index["id"] = "5";
  asset_index["totalSize"] = 1;

  version_ = {{"id", mc},
              {"type", "release"},
              {"mainClass", "net.minecraft.client.main.Main"},
              {"assetIndex", asset_index},
              {"assets", "5"},
              {"javaVersion", {{"component", options_.component}, {"majorVersion", 17}}},
              {"downloads", {{"client", client}}},
              {"libraries", libraries},
              {"arguments", json::parse(R"({
        "game": ["--username", "${auth_player_name}", "--version", "${version_name}",
                 "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
                 "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
                 "--accessToken", "${auth_access_token}", "--clientId", "${clientid}",
                 "--xuid", "${auth_xuid}", "--userType", "${user_type}",
                 "--versionType", "${version_type}",
                 {"rules": [{"action": "allow", "features": {"is_demo_user": true}}],
                  "value": "--demo"}],
        "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}],
                 "value": ["-XstartOnFirstThread"]},
                {"rules": [{"action": "allow", "os": {"name": "windows"}}],
                 "value": "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
                "-Djava.library.path=${natives_directory}",
                "-Dminecraft.launcher.brand=${launcher_name}",
                "-Dminecraft.launcher.version=${launcher_version}",
                "-cp", "${classpath}"]})")}};
  server_.serve(version_path(), version_.dump(), "application/json");
  installed_.insert(fmt::format("versions/{}/{}.json", mc, mc));
  installed_.insert(fmt::format("versions/fabric-{}-{}.json", mc, options_.loader));
  installed_.insert("assets/indexes/5.json");

  // Java runtime: a folder, a link, an executable "java" script and two plain files.
  const std::string runtime = "runtime/" + options_.component + "/";
  json files = json::object();
  auto runtime_file = [&](const std::string& key, std::string body, bool executable) {
    json raw = host("/runtime/files/" + key, std::move(body));
    files[key] = {{"type", "file"},
                  {"executable", executable},
                  {"downloads", {{"raw", raw}, {"lzma", {{"url", "unused"}}}}}};
    file(runtime + key);
  };
  for (const char* folder : {"jre.bundle", "jre.bundle/Contents", "jre.bundle/Contents/Home",
                             "jre.bundle/Contents/Home/bin", "jre.bundle/Contents/Home/lib",
                             "jre.bundle/Contents/MacOS"}) {
    files[folder] = {{"type", "directory"}};
  }
  runtime_file("jre.bundle/Contents/Home/bin/java", script, true);
  runtime_file("jre.bundle/Contents/Home/lib/libjli.dylib", "not really a library", false);
  runtime_file("jre.bundle/Contents/Home/release", "JAVA_VERSION=\"17.0.8\"\n", false);
  // Links land in folders that hold files: folder entries themselves create nothing.
  files["jre.bundle/Contents/Home/bin/libjli.dylib"] = {{"type", "link"},
                                                        {"target", "../lib/libjli.dylib"}};
  installed_.insert(runtime + "jre.bundle/Contents/Home/bin/libjli.dylib");
  server_.serve(runtime_manifest_path(), json{{"files", files}}.dump(), "application/json");

  const json runtime_build = {{"manifest", {{"url", server_.url(runtime_manifest_path())}}},
                              {"version", {{"name", "17.0.8"}}}};
  serve_runtime_list({{"linux", {{options_.component, json::array({runtime_build})}}},
                      {"mac-os", {{options_.component, json::array({runtime_build})}}}});
}

std::set<std::string> GameServers::installed_paths() const {
  return installed_;
}

}  // namespace vantori::test
