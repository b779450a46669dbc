// Writes a whole file through "<path>.part" and a rename, so readers see the old file or the
// whole new one. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantori {

// Creates the parent folders, writes "<path>.part" (mode `mode` when given, before the rename),
// renames it over `path`. A failure leaves the old file untouched.
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::optional<mode_t> mode = {});
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::string_view bytes,
                                                          std::optional<mode_t> mode = {});

}  // namespace vantori
