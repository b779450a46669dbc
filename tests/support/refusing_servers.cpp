#include "support/refusing_servers.hpp"

#include <string>

namespace vantori::test {

Config refusing_servers() {
  Config c = default_config();
  for (std::string* address :
       {&c.asset_server, &c.event_server, &c.mojang_api, &c.session_server, &c.default_skin})
    *address = "http://127.0.0.1:1";
  c.retry_pauses = {};
  return c;
}

}  // namespace vantori::test
