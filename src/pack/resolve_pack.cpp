/*
 * Resolves a pack into the files to install. fetch_pack_info fetches pack.toml, then the index,
 * whose digest it checks. Plain index elements become entries at once; a meta file element is
 * reused from the previous State when its digest text matches, and is otherwise queued as a job.
 * resolve_metas_parallel runs the jobs on up to sixteen threads, each taking the next job index
 * from a shared atomic counter and appending its result under the results mutex. Any failed result
 * fails the whole resolution; otherwise the resolved metas are appended to the files and the
 * optional ones collected.
 */
#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "net/digest.hpp"
#include "net/http.hpp"
#include "pack/index_toml.hpp"
#include "pack/pack_info.hpp"
#include "pack/pack_state.hpp"
#include "pack/pack_toml.hpp"
#include "state/config.hpp"

namespace vantori {

namespace {

// Caps the threads; a pack with fewer meta jobs than this gets one thread per job.
constexpr std::size_t k_max_resolver_threads = 16;

std::expected<std::string, std::string> fetch_source_file(const PackSource& source,
                                                          std::string_view path) {
  auto url = resolve_event_file(source, path);
  // A Files source that lacks the path fails here, before any request is made.
  if (!url) return std::unexpected(std::move(url.error()));
  return get_text(*url);
}

std::expected<std::optional<Entry>, std::string> resolve_meta(const MetaJob& job,
                                                              const PackSource& source) {
  auto text = fetch_source_file(source, job.file);
  if (!text) return std::unexpected(std::move(text.error()));
  return resolve_meta_text(job, *text);
}

}  // namespace

std::expected<void, std::string> verify_hash(std::string_view hash_format,
                                             std::string_view expected, std::string_view data) {
  DigestKind kind;
  if (hash_format == "sha1") {
    kind = DigestKind::Sha1;
  } else if (hash_format == "sha256") {
    kind = DigestKind::Sha256;
  } else if (hash_format == "sha512") {
    kind = DigestKind::Sha512;
  } else {
    return {};  // a kind we cannot check: taken as it comes
  }
  if (digests_equal(digest_hex(kind, data), expected)) return {};
  return std::unexpected("hash del pack no coincide");
}

std::string meta_destination(std::string_view meta_path, std::string_view filename) {
  const auto slash = meta_path.rfind('/');
  // slash == 0 means only a leading '/': "/a.pw.toml" with "x.jar" gives "x.jar", while
  // "mods/a.pw.toml" gives "mods/x.jar".
  if (slash == std::string_view::npos || slash == 0) return std::string(filename);
  return fmt::format("{}/{}", meta_path.substr(0, slash), filename);
}

std::string curseforge_url(std::int64_t file_id, std::string_view filename) {
  // C++ division truncates toward zero and the remainder keeps the id's sign.
  const std::string folder =
      fmt::format("{}/files/{}/{}", config().curseforge_files, file_id / 1000, file_id % 1000);
  return pack_file_url(folder, filename);
}

std::expected<std::optional<Entry>, std::string> resolve_meta_text(const MetaJob& job,
                                                                   std::string_view text) {
  // The digest is checked on the raw fetched text before parsing, so a changed or truncated meta
  // file fails with the digest message rather than a TOML error.
  if (auto checked = verify_hash(job.hash_format, job.hash, text); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto meta = parse_meta_toml(text);
  if (!meta) return std::unexpected(fmt::format("{}: {}", job.file, meta.error()));
  // An absent side, or any value other than "server", installs the mod. A server-only mod resolves
  // to an empty optional, which is cached like any other outcome.
  if (meta->side == "server") return std::optional<Entry>{};

  Entry entry;
  entry.path = meta_destination(job.file, meta->filename);
  // An explicit download url wins over an update.curseforge file id; with neither, the meta file
  // fails.
  if (meta->download.url) {
    entry.url = *meta->download.url;
  } else if (const auto file_id = curseforge_file_id(*meta)) {
    entry.url = curseforge_url(*file_id, meta->filename);
  } else {
    return std::unexpected(fmt::format("{}: sin url de descarga", job.file));
  }
  entry.hash_format = std::move(meta->download.hash_format);
  entry.hash = std::move(meta->download.hash);
  // A present option with optional set to false leaves the entry required; the mod's name becomes
  // the Optional's name.
  if (meta->option && meta->option->optional) {
    entry.optional = Optional{std::move(meta->name), meta->option->description.value_or(""),
                              meta->option->default_};
  }
  return std::optional<Entry>{std::move(entry)};
}

void resolve_meta_worker(const std::vector<MetaJob>& jobs, const PackSource& source,
                         std::atomic<std::size_t>& next, MetaResults& results) {
  while (true) {
    // fetch_add hands each index to exactly one thread, and an index past the end makes that
    // thread return.
    const std::size_t index = next.fetch_add(1);
    if (index >= jobs.size()) return;
    const MetaJob& job = jobs[index];
    // The fetch runs outside the lock so the threads download concurrently; only the append is
    // serialized.
    auto outcome = resolve_meta(job, source);
    std::lock_guard lock(results.mutex);
    results.list.push_back(MetaResult{job.file, job.hash, std::move(outcome)});
  }
}

void resolve_metas_parallel(const std::vector<MetaJob>& jobs, const PackSource& source,
                            MetaResults& results) {
  if (jobs.empty()) return;
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> threads;
    const std::size_t count = std::min(jobs.size(), k_max_resolver_threads);
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      try {
        // The lambda captures by reference, which holds because the jthreads are joined at the end
        // of this scope, before next, jobs and results go away.
        threads.emplace_back([&] { resolve_meta_worker(jobs, source, next, results); });
      } catch (const std::system_error&) {
        break;  // the threads already running share the remaining jobs
      }
    }
    // Without any thread the jobs still run, here.
    if (threads.empty()) resolve_meta_worker(jobs, source, next, results);
  }  // joined here
}

std::expected<PackInfo, std::string> fetch_pack_info(const PackSource& source,
                                                     const std::filesystem::path& state_path) {
  return fetch_pack_info(source, read_pack_state(state_path));
}

std::expected<PackInfo, std::string> fetch_pack_info(const PackSource& source,
                                                     const State& previous) {
  // pack.toml itself is fetched unchecked; only the index and the meta files carry digests.
  auto pack_text = fetch_source_file(source, "pack.toml");
  if (!pack_text) return std::unexpected(std::move(pack_text.error()));
  auto pack = parse_pack_toml(*pack_text);
  if (!pack) return std::unexpected(fmt::format("pack.toml: {}", pack.error()));

  auto index_text = fetch_source_file(source, pack->index.file);
  if (!index_text) return std::unexpected(std::move(index_text.error()));
  if (auto checked = verify_hash(pack->index.hash_format, pack->index.hash, *index_text);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto index = parse_index_toml(*index_text);
  if (!index) return std::unexpected(fmt::format("index.toml: {}", index.error()));

  PackInfo info;
  std::vector<MetaJob> jobs;
  for (auto& element : index->files) {
    // An element's own hash-format overrides the index-wide one.
    std::string hash_format = element.hash_format.value_or(index->hash_format);
    if (!element.metafile) {
      auto url = resolve_event_file(source, element.file);
      // In a Files source, a single plain file missing from the map fails the whole resolution.
      if (!url) return std::unexpected(std::move(url.error()));
      info.files.push_back(Entry{element.file, std::move(*url), std::move(hash_format),
                                 element.hash, element.preserve, std::nullopt});
      continue;
    }
    // The cache is keyed by the exact digest text: a change of letter case refetches.
    if (auto cached = previous.metas.find(element.file);
        cached != previous.metas.end() && cached->second.first == element.hash) {
      // info.metas is rebuilt from the current index, so a meta file dropped from the index leaves
      // the previous State's record behind.
      info.metas.insert_or_assign(element.file, cached->second);
      continue;
    }
    jobs.push_back(MetaJob{element.file, element.hash, std::move(hash_format)});
  }

  MetaResults results;
  resolve_metas_parallel(jobs, source, results);
  for (auto& result : results.list) {
    // Results are in finish order, so when several jobs fail, which error is reported depends on
    // timing.
    if (!result.outcome) return std::unexpected(std::move(result.outcome.error()));
    info.metas.insert_or_assign(result.file,
                                std::pair{std::move(result.hash), std::move(*result.outcome)});
  }

  // info.metas is an unordered_map, so the resolved files follow its iteration order, not index
  // order.
  for (const auto& [meta_path, member] : info.metas) {
    const auto& entry = member.second;
    if (!entry) continue;
    info.files.push_back(*entry);
    // Keyed by destination path: when two optional mods share a path, the last one met is kept.
    if (entry->optional) info.optional.insert_or_assign(entry->path, *entry->optional);
  }

  // The version checks come after all fetching, so a pack.toml without these versions still costs
  // the index and meta downloads before it fails.
  const auto& versions = pack->versions;
  const auto minecraft = versions.find("minecraft");
  if (minecraft == versions.end()) return std::unexpected("pack.toml sin versión de minecraft");
  const auto fabric = versions.find("fabric");
  if (fabric == versions.end()) return std::unexpected("pack.toml sin versión de fabric");
  info.minecraft = minecraft->second;
  info.fabric = fabric->second;
  return info;
}

}  // namespace vantori
