// The pack index: every file of the pack with its digest. Pure reading; any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantori {

// One element of `files`. Fields in key order (the array form's order).
struct IndexFile {
  std::string file;                        // "file": pack path, "/"-separated
  std::string hash;                        // "hash": expected digest, hexadecimal
  std::optional<std::string> hash_format;  // "hash-format": none = the index's own
  bool metafile = false;  // "metafile": the file is a mod meta file, resolved, not installed
  bool preserve = false;  // "preserve": a present file is never overwritten
};

struct IndexToml {
  std::string hash_format;       // "hash-format": kind of every element naming none of its own
  std::vector<IndexFile> files;  // "files", in index order; may be empty
};

// Gives the record, or the reader's message (invalid TOML, wrong kind, short array, missing key).
[[nodiscard]] std::expected<IndexToml, std::string> parse_index_toml(std::string_view text);

}  // namespace vantori
