// Runs the installed Java once to see that it starts. Any worker thread (blocks until Java ends).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantori {

// Runs "java" beside `java` (the same file for the installer's path) with "-version" and waits
// for it to end, for at most the configured limit (past it, it is ended); of each output the
// first 64 KiB are kept and the rest is dropped. Nothing when it ends successfully; otherwise
// the player's text, which asks to delete the runtime folder when Java cannot be run at all.
[[nodiscard]] std::expected<void, std::string> check_java(const std::filesystem::path& java);

}  // namespace vantori
