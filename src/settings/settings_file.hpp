// launcher.json and the folders derived from HOME. GUI thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace vantori {

// $HOME joined with "Library/Application Support/VantoriLauncher" (relative when HOME is unset).
[[nodiscard]] std::filesystem::path settings_folder();
// settings_folder() / "launcher.json".
[[nodiscard]] std::filesystem::path settings_path();
// install_dir when set, used exactly as stored, else the settings folder.
[[nodiscard]] std::filesystem::path install_folder(
    const std::optional<std::filesystem::path>& install_dir);

// The most launcher.json may hold: a real one holds a few kilobytes (tokens, the install
// folder, one choice per optional mod). A longer file counts as unreadable.
inline constexpr std::size_t k_settings_file_limit = 1024 * 1024;  // = 1 MiB

// Reads launcher.json; any fault anywhere gives the defaults, silently.
[[nodiscard]] Settings load_settings();
// Writes launcher.json whole, mode 0600; failures are ignored. A launcher.json file that does
// not read (over its bound, not valid) is first renamed to launcher.json.bad, replacing an
// older one, so the record it held is not lost; a missing one has nothing to keep.
void save_settings(const Settings& settings);

// The text save_settings writes, and the reader load_settings applies to a file's text.
[[nodiscard]] std::string settings_to_json(const Settings& settings);
[[nodiscard]] std::optional<Settings> parse_settings(std::string_view text);

}  // namespace vantori
