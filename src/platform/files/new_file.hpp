// Creating a file that nobody else holds: made exclusively, never through a symbolic link, so
// a link or a file planted at its name is never written through; and filling it. Any thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/files/unique_fd.hpp"

namespace vantori {

// A new file at `path`, opened for writing with `mode` before the file-creation mask; fails
// with the system's error (file_exists when anything stands there, a dangling link included).
[[nodiscard]] std::expected<UniqueFd, std::error_code> create_new_file(
    const std::filesystem::path& path, mode_t mode);

// What stands at `path` (a file or a link; a folder is refused) is removed, then the file is
// made by create_new_file.
[[nodiscard]] std::expected<UniqueFd, std::error_code> replace_with_new_file(
    const std::filesystem::path& path, mode_t mode);

// A file with no name yet in `folder`, opened for writing with `mode` before the mask: nobody
// can open, replace or remove it until link_new_file gives it one, and it vanishes when closed
// unnamed. Fails where the system or the file system has no such files (then fall back to a
// named one) or where the folder is missing (no_such_file_or_directory).
[[nodiscard]] std::expected<UniqueFd, std::error_code> create_unnamed_file(
    const std::filesystem::path& folder, mode_t mode);

// Gives the unnamed file `fd` the name `path`, in one step; fails with file_exists when anything
// stands there (a link included), which is then left as it is.
[[nodiscard]] std::expected<void, std::error_code> link_new_file(int fd,
                                                                 const std::filesystem::path& path);

// The failure of a system call that set `error` (an errno value), as these functions give it.
[[nodiscard]] std::unexpected<std::error_code> system_error(int error);

// Writes every byte to `fd`, again after interrupted or partial writes; a write that makes no
// progress is an input/output error.
[[nodiscard]] std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace vantori
