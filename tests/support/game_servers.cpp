/*
 * Serves a complete download tree on a TestServer, either borrowed from the options or owned. The
 * tree holds the version manifest, the version document, the loader profile, libraries, the client
 * jar, the asset index and its objects, and a Java runtime with its manifest and list. Every path
 * goes through the options' prefix, both when it is served and when it is written into a document
 * as a URL, and each hosted entry records its body's sha1 and size. build() serves everything
 * again and rebuilds installed_ (the paths expected on disk) and downloads_ (the number of files
 * expected to be fetched); set_java_script reruns it with another java script.
 */
#include "support/game_servers.hpp"

#include <fmt/format.h>

#include "net/digest.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"

namespace vantori::test {
namespace {

using nlohmann::json;

// A shell script: for "-version" it prints a Java 17 version line on stderr and exits 0, and it
// exits 3 for any other arguments. It becomes the runtime's bin/java.
constexpr const char* k_java_ok =
    "#!/bin/sh\n"
    "if [ \"$1\" = \"-version\" ]; then\n"
    "  echo 'openjdk version \"17.0.8\" 2023-07-18' >&2\n"
    "  exit 0\n"
    "fi\n"
    "exit 3\n";

}  // namespace

// own_server_ is made only when the options give no server; server_ then points at either the
// borrowed server or the owned one.
GameServers::GameServers(GameServerOptions options)
    : options_(std::move(options)),
      own_server_(options_.server != nullptr ? nullptr : std::make_unique<TestServer>()),
      server_(options_.server != nullptr ? options_.server : own_server_.get()) {
  // With point_config, every service the Config names is aimed at this server under the prefix,
  // and the retry pauses drop to 1 ms so failing fetches end quickly.
  if (options_.point_config) {
    Config c = config();
    c.version_manifest = url("");
    c.runtime_meta = url("");
    c.asset_objects = url("/objects");
    c.fabric_meta = url("");
    c.fabric_maven = url("/fabric-maven/");
    c.retry_pauses = {std::chrono::milliseconds{1}, std::chrono::milliseconds{1}};
    set_config(std::move(c));
  }
  build(k_java_ok);
}

std::string GameServers::url(const std::string& path) const {
  // Example: prefix "/p" and path "/objects" ask the server for the URL of "/p/objects". serve
  // adds the same prefix, so the URLs handed out match the paths served.
  return server_->url(options_.prefix + path);
}

void GameServers::serve(const std::string& path, std::string body, const char* type) {
  server_->serve(options_.prefix + path, std::move(body), type);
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
  // The sha1 and size are taken here, before serve moves the body away, so the entry describes the
  // exact bytes served.
  json entry = {
      {"url", url(path)}, {"sha1", digest_hex(DigestKind::Sha1, body)}, {"size", body.size()}};
  serve(path, std::move(body), "application/octet-stream");
  return entry;
}

void GameServers::replace_body(const std::string& path, std::string body) {
  // Documents served earlier keep the old sha1 and size; only the body at `path` changes.
  serve(path, std::move(body), "application/octet-stream");
}

void GameServers::serve_runtime_list(const json& list) {
  serve(runtime_list_path(), list.dump());
}

void GameServers::set_java_script(const std::string& script) {
  build(script);
}

void GameServers::build(const std::string& script) {
  // Resets first, so a rebuild keeps no paths or counts from the previous script.
  installed_.clear();
  downloads_ = 0;
  const std::string& mc = options_.mc;
  // Marks a path as expected on disk and counts it as one download.
  auto file = [this](const std::string& relative) {
    installed_.insert(relative);
    ++downloads_;
  };

  // Version manifest: another version first, then ours.
  serve(manifest_path(),
        json{{"latest", {{"release", mc}}},
             {"versions", json::array({{{"id", "1.19.4"}, {"url", url("/nothing.json")}},
                                       {{"id", mc}, {"url", url(version_path())}}})}}
            .dump());

  // Fabric profile: asm also appears in the version document, whose copy must lose.
  json fabric_libraries = json::array();
  // The flag says whether the library entry carries its own "/maven/" URL. The entry without one
  // is served under "/fabric-maven", the Config's default maven.
  const std::pair<const char*, bool> fabric_names[] = {
      {"org.ow2.asm:asm:9.5", true},
      {"net.fabricmc:intermediary:1.20.1", true},
      {"net.fabricmc:fabric-loader:0.14.22", false},  // from the default maven
  };
  for (const auto& [name, own_url] : fabric_names) {
    const std::string n = name;
    // Splits "group:artifact:version". For example, "org.ow2.asm:asm:9.5" gives group
    // "org/ow2/asm" once the dots become slashes, artifact "asm", version "9.5" and path
    // "org/ow2/asm/asm/9.5/asm-9.5.jar".
    const auto a = n.find(':');
    const auto b = n.find(':', a + 1);
    std::string group = n.substr(0, a);
    for (char& ch : group) ch = ch == '.' ? '/' : ch;
    const std::string artifact = n.substr(a + 1, b - a - 1);
    const std::string ver = n.substr(b + 1);
    const std::string path = fmt::format("{}/{}/{}/{}-{}.jar", group, artifact, ver, artifact, ver);
    const std::string base = own_url ? "/maven" : "/fabric-maven";
    // The loader's body is the file at loader_jar when one is given; otherwise it is short text
    // like every other jar.
    const bool loader = artifact == "fabric-loader" && !options_.loader_jar.empty();
    json served = host(fmt::format("{}/{}", base, path),
                       loader ? read_file(options_.loader_jar) : "jar of " + n);
    // The library entry copies the sha1 and size of the bytes actually served.
    json library = {{"name", n}, {"sha1", served["sha1"]}, {"size", served["size"]}};
    if (own_url) library["url"] = url("/maven/");
    // The loader goes first on the class path: the game's main class lives in it.
    fabric_libraries.insert(loader ? fabric_libraries.begin() : fabric_libraries.end(), library);
    file("libraries/" + path);
  }
  serve(profile_path(),
        json{{"id", fmt::format("fabric-loader-{}-{}", options_.loader, mc)},
             {"inheritsFrom", mc},
             {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
             {"arguments",
              {{"game", json::array()},
               {"jvm", json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}}},
             {"libraries", fabric_libraries}}
            .dump());

  // Version libraries with rules and classifiers.
  json libraries = json::array();
  // Hosts a jar under /libraries, adds its entry with any rules, and counts it as expected on disk
  // only when `installed` is set.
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
  // Not counted, because the profile's asm 9.5 replaces this copy.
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
    // Each object has distinct text and so a distinct sha1. It is served at /objects/<first two
    // hex digits>/<hash>, the same layout as its expected path under assets/objects.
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
  // id and totalSize are added to the index's entry after hosting, so they are not part of the
  // served bytes.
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
  json& arguments = version_["arguments"];
  // With a runtime image, the first jvm entry, the osx-only -XstartOnFirstThread rule, is removed
  // from the served document.
  if (!options_.runtime_image.empty()) arguments["jvm"].erase(0);
  if (options_.quick_play) {
    arguments["game"].push_back(json::parse(R"({
        "rules": [{"action": "allow", "features": {"is_quick_play_multiplayer": true}}],
        "value": ["--quickPlayMultiplayer", "${quickPlayMultiplayer}"]})"));
  }
  serve(version_path(), version_.dump());
  // The version document, the loader profile and the asset index are expected on disk but are not
  // counted in downloads_.
  installed_.insert(fmt::format("versions/{}/{}.json", mc, mc));
  installed_.insert(fmt::format("versions/fabric-{}-{}.json", mc, options_.loader));
  installed_.insert("assets/indexes/5.json");

  serve(runtime_manifest_path(), json{{"files", runtime_files(script)}}.dump());
  const json runtime_build = {{"manifest", {{"url", url(runtime_manifest_path())}}},
                              {"version", {{"name", "17.0.8"}}}};
  // The same runtime build is listed for both linux and mac-os, so a lookup under either platform
  // finds it.
  serve_runtime_list({{"linux", {{options_.component, json::array({runtime_build})}}},
                      {"mac-os", {{options_.component, json::array({runtime_build})}}}});
}

json GameServers::runtime_files(const std::string& script) {
  // Expected paths for runtime files sit under runtime/<component>/.
  const std::string runtime = "runtime/" + options_.component + "/";
  json files = json::object();
  // Hosts the raw body and adds a file entry. The lzma download names the url "unused", and only
  // the raw body is hosted.
  auto runtime_file = [&](const std::string& key, std::string body, bool executable) {
    json raw = host("/runtime/files/" + key, std::move(body));
    files[key] = {{"type", "file"},
                  {"executable", executable},
                  {"downloads", {{"raw", raw}, {"lzma", {{"url", "unused"}}}}}};
    installed_.insert(runtime + key);
    ++downloads_;
  };
  // Links are expected on disk but are not counted as downloads.
  auto link = [&](const std::string& key, const std::string& target) {
    files[key] = {{"type", "link"}, {"target", target}};
    installed_.insert(runtime + key);
  };
  const std::string home = "jre.bundle/Contents/Home";
  // Folder entries are not recorded as installed paths.
  for (const char* folder : {"jre.bundle", "jre.bundle/Contents", "jre.bundle/Contents/MacOS"}) {
    files[folder] = {{"type", "directory"}};
  }
  // With a runtime image, its whole tree is mirrored below Home. Links stay links, folders stay
  // folders, and every other file is hosted with its owner-execute bit as the executable flag.
  if (!options_.runtime_image.empty()) {
    // The image's own layout below Home, as the macOS bundles have it.
    namespace fs = std::filesystem;
    files[home] = {{"type", "directory"}};
    for (const auto& item : fs::recursive_directory_iterator(options_.runtime_image)) {
      const std::string key =
          home + "/" + item.path().lexically_relative(options_.runtime_image).string();
      if (item.is_symlink()) {
        link(key, fs::read_symlink(item.path()).string());
      } else if (item.is_directory()) {
        files[key] = {{"type", "directory"}};
      } else {
        const bool executable =
            (item.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        runtime_file(key, read_file(item.path()), executable);
      }
    }
    // A link as the real bundles have them, made after the download. (Their own links lie in
    // Contents/MacOS, which holds no file and so is never created: such a link is dropped.)
    link(home + "/bin/libjli.so", "../lib/libjli.so");
    // Returns before the default files are added, so the image replaces them entirely.
    return files;
  }
  // A folder, a link, an executable "java" script and two plain files.
  for (const char* folder : {"jre.bundle/Contents/Home", "jre.bundle/Contents/Home/bin",
                             "jre.bundle/Contents/Home/lib"}) {
    files[folder] = {{"type", "directory"}};
  }
  // The caller's script becomes the executable bin/java.
  runtime_file(home + "/bin/java", script, true);
  runtime_file(home + "/lib/libjli.dylib", "not really a library", false);
  runtime_file(home + "/release", "JAVA_VERSION=\"17.0.8\"\n", false);
  // Links land in folders that hold files: folder entries themselves create nothing.
  link(home + "/bin/libjli.dylib", "../lib/libjli.dylib");
  return files;
}

std::set<std::string> GameServers::installed_paths() const {
  // Returns a copy, so a later rebuild does not change a set already handed out.
  return installed_;
}

}  // namespace vantori::test
