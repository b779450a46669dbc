// A served pack whose mods are all optional, for the tests of the options page's list, and a
// small PNG picture for texture tests. Built before the requests start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_server.hpp"

namespace vantori::test {

// A meta file as the index lists it.
struct ServedMeta {
  std::string path;
  std::string hash;
};

// Serves under `prefix` a pack whose index lists one meta file "mods/<name>.pw.toml" per name,
// each the mod "mods/<name>.jar" named <name>, optional unless `optional` is false; gives the
// meta files in that order.
std::vector<ServedMeta> serve_optional_pack(TestServer& server, std::string_view prefix,
                                            const std::vector<std::string>& names,
                                            bool optional = true);

// Writes the pack-state.json at `state_path` caching `meta` under its digest as the optional
// mod "mods/<cached_name>.jar", so a resolution that reads this file lists that mod instead.
void cache_meta(const std::filesystem::path& state_path, const ServedMeta& meta,
                const std::string& cached_name);

// The keys that pack gives in optional_mods, in order.
[[nodiscard]] std::vector<std::string> optional_mod_paths(const std::vector<std::string>& names);

}  // namespace vantori::test
