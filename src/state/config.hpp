// The build settings of the launcher as one value: server addresses, the OAuth client id,
// link targets and the network timing. The product reads the compiled-in values; a test
// replaces the whole value for its process (for example with a local server's address).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "images/picture_bounds.hpp"

namespace vantori {

// The launcher's name and version, used by the window title, the user agent, the update
// check, the game's launcher placeholders and the settings folder.
inline constexpr const char* k_launcher_name = "VantoriLauncher";
inline constexpr const char* k_launcher_version = "0.0.3";

struct Config {
  // Community servers (no public value; a community build sets them).
  std::string asset_server;     // base of launcher/latest.json, launcher/ads.json, pack/pack.toml
  std::string event_server;     // base of POST /v1/redeem
  std::string oauth_client_id;  // 36-character GUID of the Microsoft app registration

  // Microsoft, Xbox Live and the game services.
  std::string ms_identity;        // = https://login.microsoftonline.com
  std::string xbl_auth;           // = https://user.auth.xboxlive.com
  std::string xbl_site_name;      // = user.auth.xboxlive.com
  std::string xbl_relying_party;  // = http://auth.xboxlive.com
  std::string xsts;               // = https://xsts.auth.xboxlive.com
  std::string mc_relying_party;   // = rp://api.minecraftservices.com/
  std::string mc_services;        // = https://api.minecraftservices.com
  std::string mc_web_domain;      // = minecraft.net, named in one error message
  std::string mojang_api;         // = https://api.mojang.com, player-name lookup
  std::string session_server;     // = https://sessionserver.mojang.com
  std::string default_skin;       // address of the skin used when none can be found

  // Game files.
  std::string version_manifest;  // = https://piston-meta.mojang.com
  std::string runtime_meta;      // = https://launchermeta.mojang.com
  std::string asset_objects;     // = https://resources.download.minecraft.net
  std::string fabric_meta;       // = https://meta.fabricmc.net
  std::string fabric_maven;      // = https://maven.fabricmc.net/ (with the trailing slash)
  std::string curseforge_files;  // = https://edge.forgecdn.net

  // Targets of the three link buttons.
  std::string link_x;
  std::string link_github;
  std::string link_discord;

  // PEM certificates trusted as roots beside the embedded set. Empty in the product; tests
  // trust a local HTTPS server's certificate with it.
  std::string extra_roots;

  // HTTP timing.
  std::chrono::milliseconds connect_timeout{15000};  // = 15 s, per connection
  std::chrono::milliseconds read_timeout{60000};     // = 60 s, per wait for data, not per transfer
  std::vector<std::chrono::milliseconds> retry_pauses{std::chrono::milliseconds{500},
                                                      std::chrono::milliseconds{1000}};
  // Bytes read at most for one picture (ads, event pictures, skins). Tests shorten it.
  std::size_t picture_limit = k_max_picture_file_bytes;  // = 257 MiB
  // How long "java -version" may run before the check ends it. Tests shorten it.
  std::chrono::milliseconds java_check_limit{60000};  // = 60 s
  // Length of one "second" in waits that count whole seconds (sign-in polling, the retry
  // pause of the pack synchronisation). Tests shorten it; the product keeps 1 s.
  std::chrono::milliseconds second{1000};
};

// The compiled-in settings of this build.
[[nodiscard]] Config default_config();

// The settings in force. Any thread may read it; it never changes while workers run.
[[nodiscard]] const Config& config();

// Replaces the settings for the rest of the process. Tests only, before any worker starts.
void set_config(Config value);

}  // namespace vantori
