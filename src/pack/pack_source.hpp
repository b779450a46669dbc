// Where the files of a pack are fetched from, and the download address of a pack path.
// Pure functions on plain values; a PackSource is shared read-only by the resolver threads.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "events/event.hpp"

namespace vantori {

struct PackSource {
  // Every pack path lives under one base address (no trailing "/"): base + "/" + encoded path.
  struct Url {
    std::string base;
  };
  // Every pack path has its own complete address, used unchanged.
  struct Files {
    std::unordered_map<std::string, std::string> files;  // pack path -> address
  };

  std::variant<Url, Files> form;
};

// The community pack: the asset server's base followed by /pack.
[[nodiscard]] PackSource default_pack_base();

// An event's pack: the folder of its pack.toml address when given, else its file map.
[[nodiscard]] PackSource event_pack_base(const Event& event);

// The address of `path` in `source`; a Files source without it fails with
// "{} falta en el pack del evento".
[[nodiscard]] std::expected<std::string, std::string> resolve_event_file(const PackSource& source,
                                                                         std::string_view path);

// "{base}/{encoded path}".
[[nodiscard]] std::string pack_file_url(std::string_view base, std::string_view path);

// Percent-encodes every byte of each "/"-separated segment except A-Z a-z 0-9 - . _ ~;
// the separators themselves are kept.
[[nodiscard]] std::string encode_path_segments(std::string_view path);

}  // namespace vantori
