// The parallel, digest-checked downloader.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/digest.hpp"
#include "state/shared_state.hpp"

namespace vantori {

struct DownloadItem {
  std::string url;
  std::filesystem::path path;  // destination file
  // Decides whether a present file is fetched again, and bounds the body: a body that passes it
  // is cut off there and fails, without another attempt.
  std::optional<std::uint64_t> size;
  DigestKind digest_kind = DigestKind::Sha1;
  std::optional<std::string> digest;  // hexadecimal, either case; none = any body
  bool executable = false;            // mode 0755 after writing
};

// The rule by which download_all skips a file: true unless `path` (relative to the open folder
// `folder`, or to the working folder for AT_FDCWD; links followed) is there with the length
// `size` when one is given. Its contents are never looked at.
[[nodiscard]] bool needs_download(int folder, const char* path, std::optional<std::uint64_t> size);

// Skips present files (see the size rule), fetches the rest with min(n, 16) threads, checks
// digests and writes each file. Calls `progress` from its threads after each finished file.
// Returns after every thread ended: nothing, or the text of the failure written last. An item
// fails with "{address}: {cause}", the address once, after three attempts; at once with
// "{address}: la respuesta pasa de los {size} bytes esperados" for a body past its size, and
// with write_file's text when the disk refuses the file.
// Each body goes through a hidden partial file whose name no item names, so any names may
// stand side by side ("a.jar" and "a.jar.part"); one destination must not be listed twice.
// Hidden partial files that ended runs left beside the destinations are removed first; one that
// another call or launcher is still writing (it holds the file locked) and any listed file,
// however its folder is spelt, stay. Calls into one folder may thus run at once.
[[nodiscard]] std::expected<void, std::string> download_all(std::vector<DownloadItem> items,
                                                            const ProgressCallback& progress);

}  // namespace vantori
