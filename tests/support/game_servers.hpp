// A local stand-in for the game's version manifest, version document, Fabric meta and maven,
// asset and Java runtime servers, all on one TestServer, with a small but realistic version.
// Constructing it points config() at the server. Build and change it on the test's thread.
#pragma once

#include <cstddef>
#include <filesystem>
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
};

class GameServers {
 public:
  explicit GameServers(GameServerOptions options = {});

  [[nodiscard]] TestServer& server() { return server_; }
  [[nodiscard]] const GameServerOptions& options() const { return options_; }

  // Paths relative to the install folder that a complete installation holds: every file and
  // the runtime's symbolic links.
  [[nodiscard]] std::set<std::string> installed_paths() const;
  // How many files the installer downloads into an empty install folder.
  [[nodiscard]] std::size_t download_count() const { return downloads_; }

  // Server paths of the documents.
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
  void build(const std::string& java_script);

  GameServerOptions options_;
  TestServer server_;
  nlohmann::json version_;
  std::set<std::string> installed_;
  std::size_t downloads_ = 0;
};

}  // namespace vantori::test
