// A local stand-in for the game's version manifest, version document, Fabric meta and maven,
// asset and Java runtime servers, all on one TestServer, with a small but realistic version.
// Constructing it points config() at the server (unless told not to). Build and change it on
// the test's thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_server.hpp"

namespace vantori::test {

struct GameServerOptions {
  std::string mc = "1.20.1";
  std::string loader = "0.14.22";
  std::size_t asset_objects = 300;
  std::string component = "java-runtime-gamma";
  // Serve on this server (not owned) instead of an own one, every path below `prefix`.
  TestServer* server = nullptr;
  std::string prefix{};
  bool point_config = true;  // aim config() at these servers
  // A real Java runtime folder (a jlink image) served as the runtime instead of a shell
  // script; the version then leaves out the macOS-only JVM option that Java here refuses.
  std::filesystem::path runtime_image{};
  // A jar served as the Fabric loader library (first on the class path); empty: placeholder.
  std::filesystem::path loader_jar{};
  // The game arguments mention quick play, as in versions since 1.20.
  bool quick_play = false;
};

class GameServers {
 public:
  explicit GameServers(GameServerOptions options = {});

  [[nodiscard]] TestServer& server() { return *server_; }
  [[nodiscard]] const GameServerOptions& options() const { return options_; }

  // Paths relative to the install folder that a complete installation holds: every file and
  // the runtime's symbolic links.
  [[nodiscard]] std::set<std::string> installed_paths() const;
  // How many files the installer downloads into an empty install folder.
  [[nodiscard]] std::size_t download_count() const { return downloads_; }

  // Server paths of the documents (below the prefix).
  [[nodiscard]] static std::string manifest_path() { return "/mc/game/version_manifest_v2.json"; }
  [[nodiscard]] std::string version_path() const;
  [[nodiscard]] std::string profile_path() const;
  [[nodiscard]] static std::string runtime_list_path();
  [[nodiscard]] static std::string runtime_manifest_path() { return "/runtime/manifest.json"; }
  // The server path of the client jar.
  [[nodiscard]] std::string client_path() const;

  // Replaces a served body without changing the digest the documents give for it.
  void replace_body(const std::string& path, std::string body);
  // Serves a runtime list (the documents otherwise stay).
  void serve_runtime_list(const nlohmann::json& list);
  // The "java" program of the runtime manifest: this shell script (before the first install).
  void set_java_script(const std::string& script);

  [[nodiscard]] nlohmann::json version_document() const { return version_; }

 private:
  // Serves `body` at `path` and gives the entry members {url, sha1, size}.
  nlohmann::json host(const std::string& path, std::string body);
  [[nodiscard]] std::string url(const std::string& path) const;
  void serve(const std::string& path, std::string body, const char* type = "application/json");
  void build(const std::string& java_script);
  // The runtime manifest's "files": the script as "java", or the runtime image.
  nlohmann::json runtime_files(const std::string& java_script);

  GameServerOptions options_;
  std::unique_ptr<TestServer> own_server_;
  TestServer* server_;
  nlohmann::json version_;
  std::set<std::string> installed_;
  std::size_t downloads_ = 0;
};

}  // namespace vantori::test
