// pack.toml: the pack's description. Pure reading; any thread.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace vantori {

// Where the index lies and what its digest is. Fields in key order (the array form's order).
struct IndexRef {
  std::string file;         // "file": pack path of the index
  std::string hash_format;  // "hash-format": "sha1", "sha256", "sha512"; others are not checked
  std::string hash;         // "hash": expected digest of the index text, hexadecimal
};

struct PackToml {
  IndexRef index;                               // "index"
  std::map<std::string, std::string> versions;  // "versions": component -> version text
};

// Gives the record, or the reader's message (invalid TOML, wrong kind, short array, missing key).
[[nodiscard]] std::expected<PackToml, std::string> parse_pack_toml(std::string_view text);

}  // namespace vantori
