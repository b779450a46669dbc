// A mod's meta file: its name, file name, side, download and option. Pure reading; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pack/toml_value.hpp"

namespace vantori {

// Fields in key order (the array form's order).
struct MetaDownload {
  std::optional<std::string> url;  // "url": used exactly as written when present
  std::string hash_format;         // "hash-format"
  std::string hash;                // "hash"
};

// Fields in key order (the array form's order); no key is required.
struct MetaOption {
  bool optional = false;                   // "optional": the player may switch the mod off and on
  bool default_ = false;                   // "default" (a C++ keyword): on while no choice is made
  std::optional<std::string> description;  // "description"
};

struct MetaToml {
  std::string name;      // "name"
  std::string filename;  // "filename": installed under this name in the meta file's folder
  std::optional<std::string> side;   // "side": exactly "server" = nothing to install
  MetaDownload download;             // "download"
  std::optional<MetaOption> option;  // "option": none = always installed
  std::optional<TomlValue> update;   // "update": kept whole, any kind, never examined on reading
};

// Gives the record, or the reader's message (invalid TOML, wrong kind, short array, missing key).
[[nodiscard]] std::expected<MetaToml, std::string> parse_meta_toml(std::string_view text);

// The CurseForge file id: `update` is a table whose `curseforge` is a table whose `file-id` is a
// TOML integer. Any other shape gives none.
[[nodiscard]] std::optional<std::int64_t> curseforge_file_id(const MetaToml& meta);

}  // namespace vantori
