/*
 * Derives the values a launch needs from the install result and the account, then expands the
 * "${name}" placeholders of the documents' argument lists with them. make_launch_vars runs first.
 * expand_arguments then walks a list, filters objects by their rules and hands each text to
 * substitute_placeholders, which looks each name up through append_placeholder. Microsoft accounts
 * bring their own id and token; any other account gets an id derived from the player name and the
 * token "0".
 */
#include "game/launch_vars.hpp"

#include <array>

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

std::string asset_index_name(const json& version) {
  return text_or_empty(member(member(version, "assetIndex"), "id"));
}

// The longest placeholder name, "classpath_separator".
constexpr std::size_t k_longest_placeholder = 19;

// Appends the value of the placeholder "${name}" to `out`; false for a name not known here.
bool append_placeholder(std::string& out, std::string_view name, const LaunchVars& vars) {
  if (name == "natives_directory") {
    out += path_text(vars.natives_directory);
  } else if (name == "launcher_name") {
    out += k_launcher_name;
  } else if (name == "launcher_version") {
    out += k_launcher_version;
  } else if (name == "classpath_separator") {
    out += vars.classpath_separator;
  } else if (name == "classpath") {
    out += vars.classpath;
  } else if (name == "library_directory") {
    out += path_text(vars.install_folder / "libraries");
  } else if (name == "version_name") {
    out += vars.version_name;
  } else if (name == "auth_player_name") {
    out += vars.player_name;
  } else if (name == "game_directory") {
    out += path_text(vars.game_directory);
  } else if (name == "assets_root") {
    out += path_text(vars.install_folder / "assets");
  } else if (name == "assets_index_name") {
    out += asset_index_name(vars.version);
  } else if (name == "auth_uuid") {
    out += vars.uuid;
  } else if (name == "auth_access_token") {
    out += vars.access_token;
  } else if (name == "user_type") {
    out += vars.user_type;
  } else if (name == "version_type") {
    out += "release";
  } else if (name != "clientid" && name != "auth_xuid") {  // these two are empty
    return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any other character counts as 0.
  return 0;
}

}  // namespace

std::string offline_uuid(std::string_view name) {
  const std::string digest = md5_hex(fmt::format("OfflinePlayer:{}", name));
  std::array<std::uint8_t, 16> bytes{};
  // A digest shorter than 32 characters fills only the leading bytes, and the rest stay zero.
  for (std::size_t i = 0; i < bytes.size() && 2 * i + 1 < digest.size(); ++i) {
    bytes[i] =
        static_cast<std::uint8_t>(hex_value(digest[2 * i]) * 16 + hex_value(digest[2 * i + 1]));
  }
  // The version nibble becomes 3 and the top two bits of byte 8 become 10, the marks of a
  // name-based UUID.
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
    // The separator goes before every path but the first, so a single entry has none and an empty
    // classpath stays empty.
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
  // One pass from left to right: a value goes in as it is and is never scanned again, so a
  // document's "id" cannot bring in other placeholders (the token among them) nor multiply
  // itself, and the text is copied once however many placeholders it holds.
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    result.append(text.substr(at, open - at));
    const std::size_t name_start = open + 2;
    // substr clamps at the end of the text, so near the end the window may be shorter than 20
    // characters.
    const std::string_view window = text.substr(name_start, k_longest_placeholder + 1);
    const std::size_t close = window.find('}');
    if (close != std::string_view::npos &&
        append_placeholder(result, window.substr(0, close), vars)) {
      // In "-Djava.library.path=${natives_directory}", open is 20, name_start is 22 and close is
      // 17, so reading resumes at 40, just past the brace.
      at = name_start + close + 1;
    } else {
      // For "${${classpath}", the first "${" is kept and the scan restarts at the second, which
      // then expands.
      result.append("${");  // not one of ours: stays, and what follows is read on
      at = name_start;
    }
  }
  result.append(text.substr(at));
  return result;
}

std::vector<std::string> expand_arguments(const json& arguments, const LaunchVars& vars) {
  std::vector<std::string> expanded;
  // Anything but an array, including the null from a missing list, yields no arguments.
  if (!arguments.is_array()) return expanded;
  for (const auto& argument : arguments) {
    if (argument.is_string()) {
      expanded.push_back(substitute_placeholders(argument.get_ref<const std::string&>(), vars));
      continue;
    }
    if (!argument.is_object()) continue;
    // An object without "rules" always counts; one whose rules are not allowed gives nothing.
    if (const auto rules = argument.find("rules");
        rules != argument.end() && !rules_allow(*rules)) {
      continue;
    }
    const auto value = argument.find("value");
    if (value == argument.end()) continue;
    if (value->is_string()) {
      expanded.push_back(substitute_placeholders(value->get_ref<const std::string&>(), vars));
    } else if (value->is_array()) {
      // Non-text parts of an array value are skipped.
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
