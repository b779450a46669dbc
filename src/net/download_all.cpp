#include "net/download_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "net/file_sink.hpp"
#include "net/http.hpp"

namespace vantori {

namespace {

constexpr std::size_t k_max_threads = 16;
constexpr int k_item_attempts = 3;  // fetches of one item, each with its own request retries

// One item's body on its way into its ".part" file, digested as it arrives, so memory does not
// grow with the file.
class StreamedBody {
 public:
  explicit StreamedBody(const DownloadItem& item)
      : item_(item), file_(item.path), digest_(item.digest_kind) {}

  BodySink sink() {
    return {[this] {
              digest_.restart();
              return file_.restart();
            },
            [this](std::string_view piece) {
              if (!file_.take(piece)) return false;
              digest_.update(piece);
              return true;
            }};
  }
  [[nodiscard]] const std::string& write_error() const { return file_.write_error(); }
  [[nodiscard]] bool matches() {
    return !item_.digest || digests_equal(digest_.hex(), *item_.digest);
  }
  [[nodiscard]] std::expected<void, std::string> commit() { return file_.commit(); }
  void discard() { file_.discard(); }

 private:
  const DownloadItem& item_;
  FileSink file_;
  DigestStream digest_;
};

std::expected<void, std::string> fetch_one(const DownloadItem& item) {
  StreamedBody body(item);
  BodySink sink = body.sink();
  std::string error;
  for (int attempt = 0; attempt < k_item_attempts; ++attempt) {
    auto fetched = get_streamed(item.url, sink);
    if (!body.write_error().empty()) break;  // the disk refused: no further attempt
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
  if (!body.write_error().empty()) return std::unexpected(body.write_error());
  return std::unexpected(fmt::format("{}: {}", item.url, error));
}

// What the threads of one call share.
struct Jobs {
  Jobs(const std::vector<DownloadItem>& items, const ProgressCallback& progress)
      : items(items), progress(progress) {}

  const std::vector<DownloadItem>& items;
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
      if (auto result = fetch_one(items[index]); !result) {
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
  std::erase_if(items, [](const DownloadItem& item) {
    return !needs_download(AT_FDCWD, item.path.c_str(), item.size);
  });
  if (items.empty()) return {};

  Jobs jobs{items, progress};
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
