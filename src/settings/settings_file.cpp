#include "settings/settings_file.hpp"

#include <cstdlib>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/json_record_reader.hpp"
#include "net/read_whole_file.hpp"
#include "net/write_file.hpp"
#include "text/utf8.hpp"

namespace vantori::records {

// launcher.json's records. Unknown keys are skipped even when they repeat: only
// the record's own keys must be unique.
template <>
struct RecordSpec<Settings> {
  static constexpr std::string_view name = "struct Settings";
  static constexpr bool unknown_keys_may_repeat = true;
  static constexpr auto fields = std::tuple{
      with_default("account", &Settings::account),
      with_default("ram_mb", &Settings::ram_mb),
      with_default("optional", &Settings::optional),
      with_default("install_dir", &Settings::install_dir),
      with_default("dark", &Settings::dark),
      with_default("video", &Settings::video),
      with_default("event_code", &Settings::event_code),
  };
};

template <>
struct RecordSpec<MicrosoftAccount> {
  static constexpr std::string_view name = "struct MicrosoftAccount";
  static constexpr bool unknown_keys_may_repeat = true;
  static constexpr auto fields = std::tuple{
      field("name", &MicrosoftAccount::name),
      field("uuid", &MicrosoftAccount::uuid),
      field("access_token", &MicrosoftAccount::access_token),
      field("refresh_token", &MicrosoftAccount::refresh_token),
      field("expires_at", &MicrosoftAccount::expires_at),
  };
};

template <>
struct RecordSpec<OfflineAccount> {
  static constexpr std::string_view name = "struct OfflineAccount";
  static constexpr bool unknown_keys_may_repeat = true;
  static constexpr auto fields = std::tuple{field("name", &OfflineAccount::name)};
};

}  // namespace vantori::records

namespace vantori::json_record {

Result read_value(const Node& n, std::filesystem::path& out) {
  std::string text;
  if (auto r = read_value(n, text); !r) return r;
  out = std::move(text);
  return {};
}

// The form named by `kind`, read by `read(form)`.
template <class Read>
Result read_account_form(const Node& kind, Account& out, Read&& read) {
  std::string name;
  if (auto r = read_value(kind, name); !r) return r;
  if (name == "Microsoft") {
    MicrosoftAccount account;
    if (auto r = read(account); !r) return r;
    out = std::move(account);
    return {};
  }
  if (name == "Offline") {
    OfflineAccount account;
    if (auto r = read(account); !r) return r;
    out = std::move(account);
    return {};
  }
  return std::unexpected(located(
      fmt::format("unknown variant `{}`, expected `Microsoft` or `Offline`", name), kind.at));
}

// An account object names its form with "kind" anywhere among its members; the
// array form starts with the kind, followed by exactly that form's fields.
Result read_value(const Node& n, Account& out) {
  if (n.kind == Node::Kind::array) {
    if (n.items.empty()) return std::unexpected(length_error(n, "enum Account"));
    return read_account_form(n.items[0], out,
                             [&](auto& form) { return read_positional(n, form, 1); });
  }
  if (n.kind != Node::Kind::object) return std::unexpected(type_error(n, "enum Account"));
  const Member* kind = nullptr;
  for (const Member& m : n.members) {
    if (m.key != "kind") continue;
    if (kind != nullptr) return std::unexpected(detail::duplicate_error(m));
    kind = &m;
  }
  if (kind == nullptr) return std::unexpected(detail::missing_error("kind", n.end));
  return read_account_form(kind->value, out, [&](auto& form) { return read_members(n, form); });
}

}  // namespace vantori::json_record

namespace vantori {

namespace {

using nlohmann::ordered_json;

constexpr const char* k_settings_subfolder = "Library/Application Support/VantoriLauncher";
constexpr mode_t k_settings_mode = 0600;         // the file holds the account's tokens
constexpr const char* k_unread_suffix = ".bad";  // where a file that did not read is kept

ordered_json account_json(const Account& account) {
  ordered_json out = ordered_json::object();
  if (const auto* ms = std::get_if<MicrosoftAccount>(&account)) {
    out["kind"] = "Microsoft";
    out["name"] = ms->name;
    out["uuid"] = ms->uuid;
    out["access_token"] = ms->access_token;
    out["refresh_token"] = ms->refresh_token;
    out["expires_at"] = ms->expires_at;
  } else {
    out["kind"] = "Offline";
    out["name"] = std::get<OfflineAccount>(account).name;
  }
  return out;
}

}  // namespace

std::filesystem::path settings_folder() {
  const char* home = std::getenv("HOME");
  std::string folder = home != nullptr ? home : "";
  if (!folder.empty() && !folder.ends_with('/')) folder += '/';
  return folder + k_settings_subfolder;
}

std::filesystem::path settings_path() {
  return settings_folder() / "launcher.json";
}

std::filesystem::path install_folder(const std::optional<std::filesystem::path>& install_dir) {
  return install_dir ? *install_dir : settings_folder();
}

std::optional<Settings> parse_settings(std::string_view text) {
  auto settings = json_record::read_document<Settings>(text);
  if (!settings) return std::nullopt;
  return std::move(*settings);
}

namespace {

// The record the file holds; none when it is missing or does not read.
std::optional<Settings> read_settings_file(const std::filesystem::path& path) {
  const auto text = read_whole_file(path, k_settings_file_limit);
  if (!text) return std::nullopt;
  return parse_settings(*text);
}

// A file that did not read may still hold the player's sign-in and choices: before a save takes
// its place it is kept as launcher.json.bad (an older one replaced). Asked at every save, so the
// first save after such a file moves it and later ones find the launcher's own. Only a file
// (through a link too) holds bytes worth keeping. False when it cannot be kept.
bool keep_unread_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || read_settings_file(path)) return true;
  std::filesystem::rename(path, path.string() + k_unread_suffix, ec);
  return !ec;
}

}  // namespace

Settings load_settings() {
  return read_settings_file(settings_path()).value_or(Settings{});
}

std::string settings_to_json(const Settings& s) {
  ordered_json root = ordered_json::object();
  root["account"] = s.account ? account_json(*s.account) : ordered_json(nullptr);
  root["ram_mb"] = s.ram_mb;
  root["optional"] = ordered_json::object();
  for (const auto& [key, on] : s.optional) root["optional"][key] = on;
  // A folder name that is not UTF-8 cannot be JSON text: it is stored as unset,
  // so the next run asks for the folder again instead of losing the rest of the
  // settings.
  if (s.install_dir && is_valid_utf8(s.install_dir->string())) {
    root["install_dir"] = s.install_dir->string();
  } else {
    root["install_dir"] = nullptr;
  }
  root["dark"] = s.dark;
  root["video"] = s.video;
  root["event_code"] = s.event_code ? ordered_json(*s.event_code) : ordered_json(nullptr);
  // Mod keys and the event code come from server documents: never let one bad
  // byte stop a save.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

void save_settings(const Settings& settings) {
  // A failed save is not the player's concern: the next change saves again. Nor is a file that
  // did not read and cannot be kept aside: it is not written over.
  const std::filesystem::path path = settings_path();
  if (!keep_unread_file(path)) return;
  (void)write_file(path, settings_to_json(settings), k_settings_mode);
}

}  // namespace vantori
