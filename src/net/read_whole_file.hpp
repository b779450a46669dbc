// Reading a whole file into memory without exceptions. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantori {

// The file's bytes, or the system's text when it cannot be opened or read: a missing file, a
// folder, a path through a file, a read error. A named pipe, a socket or a device is refused at
// once with open_regular_file's text, never waited on. Never throws.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(
    const std::filesystem::path& path);

}  // namespace vantori
