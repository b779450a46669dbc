// The install-folder question and opening addresses, for the core services.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vantori {

// Asks for the install folder, starting in `start` (may be empty). Call on the GUI thread.
// None when cancelled; otherwise the chosen folder, with "Vantori" joined unless its last
// component is exactly "Vantori". The player's text when the dialog misbehaved.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> pick_install_folder(
    const std::string& start);

// The "Vantori" suffix rule on a chosen folder.
[[nodiscard]] std::filesystem::path vantori_install_folder(const std::filesystem::path& chosen);

// Hands an address or folder to the desktop; never fails, never waits. Any thread.
void open_url(const std::string& target);

// open_url for an address that a server chose: only an http or https address is handed to the
// desktop (is_web_address); anything else does nothing. Any thread.
void open_web_address(const std::string& address);

}  // namespace vantori
