#include "game/pack_sync.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "game/install_progress.hpp"
#include "game/safe_path.hpp"
#include "net/download_all.hpp"
#include "net/path_key.hpp"
#include "net/write_file.hpp"
#include "pack/pack_state.hpp"
#include "platform/files/unique_fd.hpp"
#include "state/config.hpp"
#include "text/system_error_text.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_waiting_text = "Esperando a que se cierre el juego...";
constexpr int k_pause_seconds = 2;  // between two attempts, in config().second units

// Presence of pack paths by the downloader's own rule (links followed), looked up below the
// open game folder: a short path per file rather than G's whole path, joined and parsed again.
class GameFolder {
 public:
  explicit GameFolder(const fs::path& folder)
      : folder_(folder), fd_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

  // `relative` must have passed stays_below.
  bool present(const std::string& relative) const {
    if (fd_.get() < 0) return !needs_download(AT_FDCWD, (folder_ / relative).c_str(), std::nullopt);
    // An empty pack path names G itself, as G joined with it does.
    return !needs_download(fd_.get(), relative.empty() ? "." : relative.c_str(), std::nullopt);
  }

 private:
  const fs::path& folder_;
  UniqueFd fd_;
};

// Anything present but a folder: a file or a link.
bool file_to_remove(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Removes one file (never a folder); "{path}: {system text}" on failure. A file that vanished
// meanwhile counts as removed.
std::expected<void, std::string> remove_file(const fs::path& file, std::string_view pack_path) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(fmt::format("{}: {}", pack_path, system_error_text(errno)));
}

DownloadItem download_job(const Entry& entry, fs::path destination) {
  DownloadItem item;
  item.url = entry.url;
  item.path = std::move(destination);
  if (entry.hash_format == "sha1") {
    item.digest_kind = DigestKind::Sha1;
  } else if (entry.hash_format == "sha256") {
    item.digest_kind = DigestKind::Sha256;
  } else if (entry.hash_format == "sha512") {
    item.digest_kind = DigestKind::Sha512;
  } else {
    return item;  // an unknown kind: the body is taken as it comes
  }
  item.digest = entry.hash;
  return item;
}

// Sleeps the whole span even when woken early.
void pause_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

}  // namespace

bool is_wanted(const Entry& entry, const ModChoices& choices) {
  if (!entry.optional) return true;
  if (const auto it = choices.find(entry.path); it != choices.end()) return it->second;
  return entry.optional->default_;
}

std::expected<void, std::string> sync_pack_once(const PackSyncJob& job,
                                                const StatusCallback& status) {
  return sync_pack_once(job, read_pack_state(job.state_path), status);
}

std::expected<void, std::string> sync_pack_once(const PackSyncJob& job, const State& old,
                                                const StatusCallback& status) {
  const GameFolder game(job.game_folder);
  std::map<std::string, std::string> installed;
  std::vector<DownloadItem> jobs;
  // One job per destination however the pack spells it ("mods/./a.jar" is "mods/a.jar"), so no
  // two download threads write the same file: the job of the last entry that needs one.
  std::unordered_map<std::string, std::size_t> job_of_place;

  for (const Entry& entry : job.pack.files) {
    if (!is_wanted(entry, job.choices)) continue;
    if (!stays_below(entry.path)) {
      return std::unexpected(path_refusal("el pack", entry.path));
    }
    installed[entry.path] = entry.hash;
    const auto recorded = old.installed.find(entry.path);
    const bool exists = game.present(entry.path);
    if (exists && recorded != old.installed.end() && recorded->second == entry.hash) continue;
    if (exists && entry.preserve) continue;
    const fs::path file = job.game_folder / entry.path;
    if (exists) {
      if (auto removed = remove_file(file, entry.path); !removed) return removed;
    }
    auto [it, first] = job_of_place.try_emplace(place_key(entry.path), jobs.size());
    if (first) {
      jobs.push_back(download_job(entry, file));
    } else {
      jobs[it->second] = download_job(entry, file);
    }
  }

  // A recorded file stays while the pack installs or preserves its place under any spelling:
  // removing "mods/./a.jar" would take "mods/a.jar" away.
  std::unordered_set<std::string> kept;
  for (const auto& [path, hash] : installed) kept.insert(place_key(path));
  for (const Entry& entry : job.pack.files) {
    if (entry.preserve && stays_below(entry.path)) kept.insert(place_key(entry.path));
  }
  for (const auto& [path, hash] : old.installed) {  // std::map: ascending byte order
    if (!stays_below(path) || kept.contains(place_key(path))) continue;
    const fs::path file = job.game_folder / path;
    // Only files go; a folder stays, and so do folders that became empty.
    if (!file_to_remove(file)) continue;
    if (auto removed = remove_file(file, path); !removed) return removed;
  }

  if (!jobs.empty()) {
    const ProgressCallback progress = mods_progress(status);
    if (auto fetched = download_all(std::move(jobs), progress); !fetched) return fetched;
  }

  State record;
  record.metas = job.pack.metas;
  record.installed = std::move(installed);
  return write_file(job.state_path, pack_state_to_json(record));
}

std::expected<void, std::string> sync_pack(const PackSyncJob& job, int attempts,
                                           const StatusCallback& status) {
  std::expected<void, std::string> result =
      job.state_read ? sync_pack_once(job, *job.state_read, status) : sync_pack_once(job, status);
  for (int attempt = 1; attempt < attempts && !result; ++attempt) {
    status(k_waiting_text, 0.0F);
    pause_for(k_pause_seconds * config().second);
    result = sync_pack_once(job, status);
  }
  return result;
}

}  // namespace vantori
