// An event as the event server describes it, and the reference to its pack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantori {

struct PackRef {
  std::optional<std::string> url;  // address of the event pack's pack.toml; wins over files
  std::unordered_map<std::string, std::string> files;  // pack path -> complete address
};

// Fields in declaration order, the order of the positional (array) form.
struct Event {
  std::string id;
  std::string name;                     // display name
  std::optional<std::string> image;     // address of the event's picture
  std::optional<std::string> url;       // the event's own web address
  std::optional<std::uint32_t> ram_mb;  // memory override, megabytes
  std::optional<std::string> server;    // server the game joins on start
  PackRef pack;
};

}  // namespace vantori
