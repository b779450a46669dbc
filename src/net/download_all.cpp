#include "net/download_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <compare>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "net/file_sink.hpp"
#include "net/http.hpp"
#include "net/path_key.hpp"
#include "net/write_file.hpp"
#include "platform/files/file_lock.hpp"

namespace vantori {

namespace {

constexpr std::size_t k_max_threads = 16;
constexpr int k_item_attempts = 3;  // fetches of one item, each with its own request retries

// One item's body on its way into its partial file, digested as it arrives, so memory does not
// grow with the file, and refused once it passes the item's size, so an answer that never ends
// costs no more than that. The partial file's name is none that the list holds, so no other job
// renames its file onto it: the file renamed into place is the one whose digest was checked.
class StreamedBody {
 public:
  StreamedBody(const DownloadItem& item, const ReservedName& listed)
      : item_(item), file_(item.path, listed), digest_(item.digest_kind) {}

  BodySink sink() {
    return {[this] {
              digest_.restart();
              return file_.restart();
            },
            [this](std::string_view piece) {
              if (item_.size && file_.size() + piece.size() > *item_.size) {
                too_long_ = true;
                return false;
              }
              if (!file_.take(piece)) return false;
              digest_.update(piece);
              return true;
            }};
  }
  // Why the body itself was refused (the disk's failure, or a body past its size), which no
  // further attempt mends; none while all is well.
  [[nodiscard]] std::optional<std::string> refusal() const {
    if (!file_.write_error().empty()) return file_.write_error();
    if (too_long_) {
      return fmt::format("{}: la respuesta pasa de los {} bytes esperados", item_.url, *item_.size);
    }
    return std::nullopt;
  }
  [[nodiscard]] bool matches() {
    return !item_.digest || digests_equal(digest_.hex(), *item_.digest);
  }
  [[nodiscard]] std::expected<void, std::string> commit() { return file_.commit(); }
  void discard() { file_.discard(); }

 private:
  const DownloadItem& item_;
  FileSink file_;
  DigestStream digest_;
  bool too_long_ = false;
};

// "{address}: {cause}"; the client's texts of transport failures begin with the address already.
std::string item_failure(const std::string& url, std::string cause) {
  if (cause.starts_with(url) && std::string_view(cause).substr(url.size()).starts_with(": ")) {
    return cause;
  }
  return fmt::format("{}: {}", url, cause);
}

std::expected<void, std::string> fetch_one(const DownloadItem& item, const ReservedName& listed) {
  StreamedBody body(item, listed);
  BodySink sink = body.sink();
  std::string error;
  for (int attempt = 0; attempt < k_item_attempts; ++attempt) {
    auto fetched = get_streamed(item.url, sink);
    if (body.refusal()) break;  // no further attempt
    if (!fetched) {
      error = std::move(fetched.error());
    } else if (!body.matches()) {
      error = fmt::format("hash mismatch for {}", item.url);
    } else {
      auto written = body.commit();
      if (!written) {
        body.discard();
        return written;
      }
      if (item.executable) ::chmod(item.path.c_str(), 0755);  // a failure here is not the item's
      return {};
    }
  }
  body.discard();
  if (auto refusal = body.refusal()) return std::unexpected(std::move(*refusal));
  return std::unexpected(item_failure(item.url, std::move(error)));
}

// A folder by what it is, however it is spelt: "/abs/s2", "s2" and a link to it are one.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FolderId&) const = default;
};

std::optional<FolderId> folder_id(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

// The places of every listed destination, present ones included, however they are spelt: by
// their text, and by their folder's identity where the folder is there when the call begins.
// Each folder is looked at once, by each of its spellings: the partial files of a folder are
// judged, and its leftovers found, by what it was then. Only read once the threads run.
class ListedPlaces {
 public:
  explicit ListedPlaces(const std::vector<DownloadItem>& items) {
    places_.reserve(items.size());
    for (const auto& item : items) {
      places_.insert(place_key(item.path.native()));
      const std::filesystem::path folder = item.path.parent_path();
      auto [known, fresh] = folders_.try_emplace(folder.native());
      if (fresh) known->second = folder_id(folder);
      if (known->second) named_.emplace(*known->second, item.path.filename().native());
    }
  }
  // The identity of a listed destination's folder, spelt as its destination spells it; none
  // when it was not there.
  [[nodiscard]] std::optional<FolderId> folder(const std::filesystem::path& spelling) const {
    const auto known = folders_.find(spelling.native());
    return known != folders_.end() ? known->second : folder_id(spelling);
  }
  // Whether `name` in the folder `folder` is a listed destination.
  [[nodiscard]] bool names(const FolderId& folder, const std::string& name) const {
    return named_.contains({folder, name});
  }
  // Whether `path` is spelt as a listed destination is.
  [[nodiscard]] bool spelt(const std::filesystem::path& path) const {
    return places_.contains(place_key(path.native()));
  }
  [[nodiscard]] ReservedName holds() const {
    return [this](const std::filesystem::path& path) {
      if (spelt(path)) return true;
      const auto id = folder(path.parent_path());
      return id && names(*id, path.filename().native());
    };
  }

 private:
  std::unordered_set<std::string> places_;
  std::unordered_map<std::string, std::optional<FolderId>> folders_;  // by their spellings
  std::set<std::pair<FolderId, std::string>> named_;
};

// Partial files that ended runs left of these destinations (a failure in a run removes its
// own): one look at each folder, however its jobs spell it. A partial file that another call or
// launcher is still writing is held locked and stays; so does a listed name, whatever its form.
void remove_stale_parts(const std::vector<DownloadItem>& jobs, const ListedPlaces& listed) {
  struct Folder {
    std::filesystem::path path;  // one of its spellings
    std::unordered_set<std::string> names;
  };
  std::map<FolderId, Folder> folders;
  for (const auto& job : jobs) {
    const std::filesystem::path folder = job.path.parent_path();
    const auto id = listed.folder(folder);
    if (!id) continue;  // not there yet: nothing was left in it
    auto [entry, fresh] = folders.try_emplace(*id);
    if (fresh) entry->second.path = folder.empty() ? "." : folder;
    entry->second.names.insert(job.path.filename().native());
  }
  for (const auto& [id, folder] : folders) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.path, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().native();
      const auto owner = hidden_part_owner(name);
      if (!owner || !folder.names.contains(std::string(*owner)) || listed.names(id, name) ||
          listed.spelt(it->path())) {
        continue;
      }
      remove_unless_locked(it->path());
    }
  }
}

// What the threads of one call share.
struct Jobs {
  Jobs(const std::vector<DownloadItem>& items, ReservedName listed,
       const ProgressCallback& progress)
      : items(items), listed(std::move(listed)), progress(progress) {}

  const std::vector<DownloadItem>& items;
  const ReservedName listed;
  const ProgressCallback& progress;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex error_mutex;
  std::optional<std::string> error;  // guarded by error_mutex; the failure written last

  bool failed() {
    std::lock_guard lock(error_mutex);
    return error.has_value();
  }

  void run() {
    const std::size_t n = items.size();
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= n || failed()) return;
      if (auto result = fetch_one(items[index], listed); !result) {
        std::lock_guard lock(error_mutex);
        error = std::move(result.error());
        return;
      }
      const std::size_t count = done.fetch_add(1) + 1;
      if (progress) progress(count, n);
    }
  }
};

}  // namespace

bool needs_download(int folder, const char* path, std::optional<std::uint64_t> size) {
  struct stat st {};
  if (::fstatat(folder, path, &st, 0) != 0) return true;
  return size && *size != static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::string> download_all(std::vector<DownloadItem> items,
                                              const ProgressCallback& progress) {
  const ListedPlaces listed(items);
  std::erase_if(items, [](const DownloadItem& item) {
    return !needs_download(AT_FDCWD, item.path.c_str(), item.size);
  });
  if (items.empty()) return {};

  Jobs jobs{items, listed.holds(), progress};
  remove_stale_parts(items, listed);
  const std::size_t wanted = std::min(items.size(), k_max_threads);
  std::vector<std::thread> threads;
  threads.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      threads.emplace_back([&jobs] { jobs.run(); });
    } catch (const std::system_error&) {
      break;  // the system gave fewer threads: the ones started share the work
    }
  }
  if (threads.empty()) jobs.run();  // not even one: do it all on this thread
  for (auto& thread : threads) thread.join();

  if (jobs.error) return std::unexpected(std::move(*jobs.error));
  return {};
}

}  // namespace vantori
