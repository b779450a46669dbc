// Bridges to the desktop: the folder dialog, opening addresses, the program's own path.
// This Linux build uses zenity and xdg-open; a macOS build replaces this folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vantori {

// Runs the platform's folder-choice dialog titled `title`, starting in `start` when not empty;
// blocks until it ends (not until what it left behind lets go of its output). None when
// cancelled or when no dialog can be shown; the player's text when the dialog misbehaved: it
// printed far more than a path (it was ended then) or an answer that is no path.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> run_folder_dialog(
    const std::string& title, const std::string& start);

// Starts the desktop's opener with `target` as its only argument, without a shell, and does not
// wait for it. Failures are ignored.
void open_with_desktop(const std::string& target);

// The path of the running program.
[[nodiscard]] std::optional<std::filesystem::path> program_path();

}  // namespace vantori
