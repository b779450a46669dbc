#include "game/launch_vars.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "game/rules.hpp"
#include "net/digest.hpp"
#include "net/json_members.hpp"
#include "state/config.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

using nlohmann::json;

std::string path_text(const std::filesystem::path& path) {
  return to_valid_utf8(path.string());
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
}

std::string asset_index_name(const json& version) {
  return text_or_empty(member(member(version, "assetIndex"), "id"));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

std::string offline_uuid(std::string_view name) {
  const std::string digest = md5_hex(fmt::format("OfflinePlayer:{}", name));
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size() && 2 * i + 1 < digest.size(); ++i) {
    bytes[i] =
        static_cast<std::uint8_t>(hex_value(digest[2 * i]) * 16 + hex_value(digest[2 * i + 1]));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x30);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return hex_string(bytes);
}

LaunchVars make_launch_vars(const InstallResult& install, const Account& account,
                            const std::filesystem::path& install_folder,
                            const std::filesystem::path& game_folder) {
  LaunchVars vars;
  vars.natives_directory = install_folder / "natives";
  for (std::size_t i = 0; i < install.classpath.size(); ++i) {
    if (i > 0) vars.classpath += vars.classpath_separator;
    vars.classpath += path_text(install.classpath[i]);
  }
  vars.install_folder = install_folder;
  vars.game_directory = game_folder;
  vars.version_name = text_or_empty(member(install.version, "id"));
  vars.player_name = account_name(account);
  vars.version = install.version;
  if (const auto* microsoft = std::get_if<MicrosoftAccount>(&account)) {
    vars.uuid = microsoft->uuid;
    vars.access_token = microsoft->access_token;
    vars.user_type = "msa";
  } else {
    vars.uuid = offline_uuid(vars.player_name);
    vars.access_token = "0";
    vars.user_type = "legacy";
  }
  return vars;
}

std::string substitute_placeholders(std::string_view text, const LaunchVars& vars) {
  const std::array<std::pair<std::string_view, std::string>, 17> table{{
      {"${natives_directory}", path_text(vars.natives_directory)},
      {"${launcher_name}", k_launcher_name},
      {"${launcher_version}", k_launcher_version},
      {"${classpath_separator}", vars.classpath_separator},
      {"${classpath}", vars.classpath},
      {"${library_directory}", path_text(vars.install_folder / "libraries")},
      {"${version_name}", vars.version_name},
      {"${auth_player_name}", vars.player_name},
      {"${game_directory}", path_text(vars.game_directory)},
      {"${assets_root}", path_text(vars.install_folder / "assets")},
      {"${assets_index_name}", asset_index_name(vars.version)},
      {"${auth_uuid}", vars.uuid},
      {"${auth_access_token}", vars.access_token},
      {"${clientid}", ""},
      {"${auth_xuid}", ""},
      {"${user_type}", vars.user_type},
      {"${version_type}", "release"},
  }};
  std::string result(text);
  for (const auto& [placeholder, value] : table) replace_all(result, placeholder, value);
  return result;
}

std::vector<std::string> expand_arguments(const json& arguments, const LaunchVars& vars) {
  std::vector<std::string> expanded;
  if (!arguments.is_array()) return expanded;
  for (const auto& argument : arguments) {
    if (argument.is_string()) {
      expanded.push_back(substitute_placeholders(argument.get_ref<const std::string&>(), vars));
      continue;
    }
    if (!argument.is_object()) continue;
    if (const auto rules = argument.find("rules");
        rules != argument.end() && !rules_allow(*rules)) {
      continue;
    }
    const auto value = argument.find("value");
    if (value == argument.end()) continue;
    if (value->is_string()) {
      expanded.push_back(substitute_placeholders(value->get_ref<const std::string&>(), vars));
    } else if (value->is_array()) {
      for (const auto& part : *value) {
        if (part.is_string()) {
          expanded.push_back(substitute_placeholders(part.get_ref<const std::string&>(), vars));
        }
      }
    }
  }
  return expanded;
}

}  // namespace vantori
