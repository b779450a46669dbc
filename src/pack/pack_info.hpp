// Pack resolution: pack.toml, the digest-checked index and every changed meta file, turned into
// the files to install. Blocking; worker threads only (never the GUI thread). Two resolutions
// may run at once; each keeps its own state and only reads pack-state.json.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/meta_toml.hpp"
#include "pack/pack_records.hpp"
#include "pack/pack_source.hpp"

namespace vantori {

struct PackInfo {
  std::string minecraft;  // pack.toml's versions.minecraft
  std::string fabric;     // pack.toml's versions.fabric
  // Plain index files in index order, then the resolved mod files in the order of `metas`.
  std::vector<Entry> files;
  decltype(State::metas) metas;              // every meta file of the index: (digest, resolution)
  std::map<std::string, Optional> optional;  // Entry path -> optional mod, byte order
};

// One meta file to fetch and resolve.
struct MetaJob {
  std::string file;         // pack path as the index lists it
  std::string hash;         // digest from the index
  std::string hash_format;  // the element's own kind, else the index's
};

struct MetaResult {
  std::string file;
  std::string hash;
  // The resolved file (none for a server-only mod), or the first step's error.
  std::expected<std::optional<Entry>, std::string> outcome;
};

// Results appended by the resolver threads in the order the jobs finish.
struct MetaResults {
  std::mutex mutex;
  std::vector<MetaResult> list;  // guarded by mutex
};

// Resolves the pack of `source`, reusing the meta files cached in the pack-state.json at
// `state_path` under the same digest text. Nothing is written.
[[nodiscard]] std::expected<PackInfo, std::string> fetch_pack_info(
    const PackSource& source, const std::filesystem::path& state_path);
// The same with the pack-state.json record already read (the Play reads it once for this and
// for the synchronisation's first attempt).
[[nodiscard]] std::expected<PackInfo, std::string> fetch_pack_info(const PackSource& source,
                                                                   const State& previous);

// Formats "sha1", "sha256" and "sha512" (byte for byte) compare the digest, ignoring letter case;
// any other name passes unchecked. A mismatch gives "hash del pack no coincide".
[[nodiscard]] std::expected<void, std::string> verify_hash(std::string_view hash_format,
                                                           std::string_view expected,
                                                           std::string_view data);

// Runs every job on min(jobs, 16) threads sharing one job counter, and returns after all have
// ended; `results` then holds one result per job.
void resolve_metas_parallel(const std::vector<MetaJob>& jobs, const PackSource& source,
                            MetaResults& results);

// One resolver thread: takes jobs from `next` until they run out; a failed job does not stop it.
void resolve_meta_worker(const std::vector<MetaJob>& jobs, const PackSource& source,
                         std::atomic<std::size_t>& next, MetaResults& results);

// Turns a fetched meta file into its outcome (digest test, reading, destination and address).
[[nodiscard]] std::expected<std::optional<Entry>, std::string> resolve_meta_text(
    const MetaJob& job, std::string_view text);

// Where a meta file's mod goes: the meta file's folder joined with `filename`, or `filename`
// alone at the top level (no "/", or only a leading one).
[[nodiscard]] std::string meta_destination(std::string_view meta_path, std::string_view filename);

// "<CurseForge file server>/files/{id / 1000}/{id % 1000}" (truncating division) followed by
// the encoded file name.
[[nodiscard]] std::string curseforge_url(std::int64_t file_id, std::string_view filename);

}  // namespace vantori
