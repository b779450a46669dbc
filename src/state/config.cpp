/*
 * Keeps one process-wide Config, built from the compiled-in build values on first use and replaced
 * whole by set_config.
 */
#include "state/config.hpp"

#include "state/build_settings.hpp"

namespace vantori {

namespace {

// Never destroyed: detached workers may still read it while the process ends.
Config& current() {
  // A function-local static, so it is made on the first config() or set_config() call, with
  // thread-safe initialisation.
  static Config* const value = new Config(default_config());
  return *value;
}

}  // namespace

// Only the addresses and links come from the build settings; extra_roots and the timing fields
// keep Config's member defaults.
Config default_config() {
  Config c;
  c.asset_server = build::k_asset_server;
  c.event_server = build::k_event_server;
  c.oauth_client_id = build::k_oauth_client_id;
  c.ms_identity = build::k_ms_identity;
  c.xbl_auth = build::k_xbl_auth;
  c.xbl_site_name = build::k_xbl_site_name;
  c.xbl_relying_party = build::k_xbl_relying_party;
  c.xsts = build::k_xsts;
  c.mc_relying_party = build::k_mc_relying_party;
  c.mc_services = build::k_mc_services;
  c.mc_web_domain = build::k_mc_web_domain;
  c.mojang_api = build::k_mojang_api;
  c.session_server = build::k_session_server;
  c.default_skin = build::k_default_skin;
  c.version_manifest = build::k_version_manifest;
  c.runtime_meta = build::k_runtime_meta;
  c.asset_objects = build::k_asset_objects;
  c.fabric_meta = build::k_fabric_meta;
  c.fabric_maven = build::k_fabric_maven;
  c.curseforge_files = build::k_curseforge_files;
  c.link_x = build::k_link_x;
  c.link_github = build::k_link_github;
  c.link_discord = build::k_link_discord;
  return c;
}

const Config& config() {
  return current();
}

void set_config(Config value) {
  // Assigns in place, so references from config() stay valid and see the new value; no lock guards
  // readers, hence the rule of calling it before workers start.
  current() = std::move(value);
}

}  // namespace vantori
