// Reading a whole file into memory without exceptions. Any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace vantori {

// The file's bytes when there are at most `limit` of them, or the system's text when it cannot
// be opened or read: a missing file, a folder, a path through a file, a read error. A named
// pipe, a socket or a device is refused at once with open_regular_file's text, never waited on.
// A longer file fails with "{path}: tiene más de {limit} bytes": at once when its size says so,
// else once a read passes the limit. The text grows with the bytes read, never with the size the
// file claims, so a huge sparse file costs no memory. Never throws.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(
    const std::filesystem::path& path, std::size_t limit);

}  // namespace vantori
