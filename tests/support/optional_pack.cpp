/*
 * Builds the served pack of optional mods from one meta file per name, and records each meta
 * file's path and sha256 digest so tests can compare against them. cache_meta writes a pack state
 * that keys one of these meta files by path and digest to an entry for a different mod name.
 */
#include "support/optional_pack.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/write_file.hpp"
#include "pack/pack_state.hpp"
#include "support/served_pack.hpp"

namespace vantori::test {

std::vector<ServedMeta> serve_optional_pack(TestServer& server, std::string_view prefix,
                                            const std::vector<std::string>& names, bool optional) {
  std::vector<PackFileSpec> files;
  std::vector<ServedMeta> metas;
  for (const auto& name : names) {
    MetaSpec meta;
    meta.name = name;
    meta.filename = name + ".jar";
    meta.url = fmt::format("https://cdn.example/{}.jar", name);
    // Otherwise the meta keeps MetaSpec's default.
    if (optional) meta.optional = true;
    files.push_back(
        {.path = "mods/" + name + ".pw.toml", .body = meta_toml_text(meta), .metafile = true});
    // The digest is taken of the exact served body, so a state written by cache_meta under it
    // matches the served file.
    metas.push_back({files.back().path, digest_for("sha256", files.back().body)});
  }
  serve_pack(server, prefix, files);
  return metas;
}

void cache_meta(const std::filesystem::path& state_path, const ServedMeta& meta,
                const std::string& cached_name) {
  State state;
  // Keyed by the served path and digest, but its entry names `cached_name`, so the mod that
  // appears shows whether the cache was used.
  state.metas[meta.path] = {meta.hash,
                            Entry{.path = "mods/" + cached_name + ".jar",
                                  .url = fmt::format("https://cdn.example/{}.jar", cached_name),
                                  .hash_format = "sha1",
                                  .hash = "00",
                                  .optional = Optional{cached_name, "", false}}};
  // On failure ASSERT_TRUE returns only from this function; the calling test keeps running unless
  // it checks for a fatal failure.
  ASSERT_TRUE(write_file(state_path, pack_state_to_json(state)));
}

std::vector<std::string> optional_mod_paths(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back("mods/" + name + ".jar");
  // Sorted, so names given in any order yield the same list.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace vantori::test
