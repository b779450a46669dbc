// Synthetic mod packs served from a TestServer: pack.toml, index.toml and the listed files,
// with digests computed from the bodies. Built once before the requests start.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_server.hpp"

namespace vantori::test {

// One file listed in the index.
struct PackFileSpec {
  std::string path{};  // pack path
  std::string body{};  // what the server answers
  bool metafile = false;
  bool preserve = false;
  std::optional<std::string> hash_format{};  // the element's own kind; none = the index's
  std::optional<std::string> listed_hash{};  // digest written in the index; none = the body's
};

// The contents of a meta file.
struct MetaSpec {
  std::string name = "Mod";
  std::string filename = "mod.jar";
  std::optional<std::string> side{};
  std::optional<std::string> url{};
  std::optional<std::int64_t> curseforge_id{};
  std::optional<bool> optional{};  // none = no [option] table
  bool default_ = false;
  std::optional<std::string> description{};
  std::string hash_format = "sha1";
  std::string hash = "0123456789abcdef0123456789abcdef01234567";
};

[[nodiscard]] std::string meta_toml_text(const MetaSpec& meta);

// Lower-case digest of `body` for "sha1", "sha256" or "sha512"; a fixed text for other kinds.
[[nodiscard]] std::string digest_for(std::string_view hash_format, std::string_view body);

[[nodiscard]] std::string index_toml_text(std::string_view hash_format,
                                          const std::vector<PackFileSpec>& files);

// pack.toml naming `index_file` with the digest of `index_text`; `versions` are TOML lines.
[[nodiscard]] std::string pack_toml_text(
    std::string_view index_file, std::string_view hash_format, std::string_view index_text,
    std::string_view versions = "minecraft = \"1.20.1\"\nfabric = \"0.16.9\"\n");

// Answers GET <prefix>/<path> with `body`, after `delay`.
void serve_delayed(TestServer& server, const std::string& path, std::string body,
                   std::chrono::milliseconds delay);

// Serves pack.toml, index.toml (sha256) and every file under `prefix`; meta files answer after
// `meta_delay`. Gives the index text.
std::string serve_pack(TestServer& server, std::string_view prefix,
                       const std::vector<PackFileSpec>& files,
                       std::chrono::milliseconds meta_delay = {},
                       std::string_view versions = "minecraft = \"1.20.1\"\nfabric = \"0.16.9\"\n");

}  // namespace vantori::test
