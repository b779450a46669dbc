/*
 * Starts from the default configuration and points every listed server address at port 1 on the
 * loopback address.
 */
#include "support/refusing_servers.hpp"

#include <string>

namespace vantori::test {

Config refusing_servers() {
  constexpr const char* k_refusing = "http://127.0.0.1:1";
  Config c = default_config();
  for (std::string* address :
       {&c.asset_server, &c.event_server, &c.ms_identity, &c.xbl_auth, &c.xsts, &c.mc_services,
        &c.mojang_api, &c.session_server, &c.default_skin, &c.version_manifest, &c.runtime_meta,
        &c.asset_objects, &c.fabric_meta, &c.curseforge_files})
    *address = k_refusing;
  // Gets a trailing slash because file names are appended directly after it.
  c.fabric_maven = std::string(k_refusing) + "/";  // its files are named below it
  c.retry_pauses = {};
  return c;
}

}  // namespace vantori::test
