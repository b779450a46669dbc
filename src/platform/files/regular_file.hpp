// Opening a file that must be a plain file: a named pipe, a socket or a device at its place is
// refused at once instead of waiting for a partner or streaming forever. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/files/unique_fd.hpp"

namespace vantori {

struct RegularFile {
  UniqueFd fd;
  std::uint64_t size = 0;  // length in bytes when it was opened
};

// `path` opened with `flags` (and `mode` when they create it), never becoming the controlling
// terminal and never waiting in the open itself; the descriptor blocks as usual afterwards.
// Fails with the system's text alone (a folder: "Is a directory", as a write would say), or with
// "{path}: no es un archivo normal" for anything else that is not a regular file.
[[nodiscard]] std::expected<RegularFile, std::string> open_regular_file(
    const std::filesystem::path& path, int flags, mode_t mode = 0);

}  // namespace vantori
