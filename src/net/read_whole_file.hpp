// Reading a whole file into memory without exceptions. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantori {

// The file's bytes, or the system's text when it cannot be opened or read: a missing file, a
// folder, a path through a file, a read error. Never throws.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(
    const std::filesystem::path& path);

}  // namespace vantori
