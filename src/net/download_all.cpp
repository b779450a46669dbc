#include "net/download_all.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "net/http.hpp"
#include "net/write_file.hpp"

namespace vantori {

namespace {

constexpr std::size_t k_max_threads = 16;
constexpr int k_attempts = 3;

// A present file (links followed) is trusted unless an expected size says it is wrong.
bool needs_download(const DownloadItem& item) {
  struct stat st {};
  if (::stat(item.path.c_str(), &st) != 0) return true;
  return item.size && *item.size != static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::string> fetch_one(const DownloadItem& item) {
  std::expected<Bytes, std::string> body;
  for (int attempt = 0; attempt < k_attempts; ++attempt) {
    body = get_bytes(item.url);
    if (body && item.digest && !digests_equal(digest_hex(item.digest_kind, *body), *item.digest)) {
      body = std::unexpected(fmt::format("hash mismatch for {}", item.url));
    }
    if (body) break;
  }
  if (!body) return std::unexpected(fmt::format("{}: {}", item.url, body.error()));
  if (auto written = write_file(item.path, *body); !written) return written;
  if (item.executable) ::chmod(item.path.c_str(), 0755);  // a failure here is not the item's
  return {};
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

std::expected<void, std::string> download_all(std::vector<DownloadItem> items,
                                              const ProgressCallback& progress) {
  std::erase_if(items, [](const DownloadItem& item) { return !needs_download(item); });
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
