#include "net/desktop_services.hpp"

#include "net/https_address.hpp"
#include "platform/process/desktop.hpp"

namespace vantori {

std::filesystem::path vantori_install_folder(const std::filesystem::path& chosen) {
  std::string text = chosen.string();
  // A trailing "/" is not a component of its own.
  std::string trimmed = text;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (last == "Vantori") return chosen;
  return std::filesystem::path(trimmed) / "Vantori";
}

std::expected<std::optional<std::filesystem::path>, std::string> pick_install_folder(
    const std::string& start) {
  // The dialog is a separate process here, so it needs no hand-over to the main thread.
  auto chosen = run_folder_dialog("Carpeta donde instalar Vantori", start);
  if (!chosen || !*chosen) return chosen;
  return vantori_install_folder(**chosen);
}

void open_url(const std::string& target) {
  open_with_desktop(target);
}

void open_web_address(const std::string& address) {
  // The desktop's opener would as well open a file, start a program, hand the text to another
  // scheme's handler or take it as an option when it begins with "-".
  if (is_web_address(address)) open_url(address);
}

}  // namespace vantori
