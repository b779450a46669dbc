#include "settings/settings_file.hpp"

#include <array>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/read_whole_file.hpp"
#include "net/utf8.hpp"
#include "net/write_file.hpp"

namespace vantori {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* k_settings_subfolder = "Library/Application Support/VantoriLauncher";
constexpr mode_t k_settings_mode = 0600;  // the file holds the account's tokens

// The seven keys in field order, which is also the order of the positional form.
constexpr std::array<const char*, 7> k_keys = {"account", "ram_mb", "optional",  "install_dir",
                                               "dark",    "video",  "event_code"};

struct BadFile {};  // thrown inside this file only, to discard the whole record

// Keys that occur more than once, by the JSON path of their object ("" = top level, "/account"
// or "/0" for the account object). nlohmann keeps the last of duplicate keys; the reading rules
// refuse some duplicates and allow others, so the parse records them all.
using Duplicates = std::set<std::pair<std::string, std::string>>;

struct Frame {
  std::string path;
  bool is_object = false;
  std::set<std::string> keys;
  std::string last_key;
  std::size_t index = 0;  // next element index, for arrays
};

json parse_recording_duplicates(std::string_view text, Duplicates& duplicates) {
  std::vector<Frame> stack;
  auto child_path = [&]() -> std::string {
    if (stack.empty()) return "";
    Frame& parent = stack.back();
    if (parent.is_object) return parent.path + "/" + parent.last_key;
    return parent.path + "/" + std::to_string(parent.index++);
  };
  json::parser_callback_t callback = [&](int /*depth*/, json::parse_event_t event,
                                         json& parsed) -> bool {
    switch (event) {
      case json::parse_event_t::object_start:
        stack.push_back({child_path(), true, {}, {}, 0});
        break;
      case json::parse_event_t::array_start:
        stack.push_back({child_path(), false, {}, {}, 0});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        stack.pop_back();
        break;
      case json::parse_event_t::key: {
        Frame& frame = stack.back();
        frame.last_key = parsed.get<std::string>();
        if (!frame.keys.insert(frame.last_key).second) {
          duplicates.insert({frame.path, frame.last_key});
        }
        break;
      }
      case json::parse_event_t::value:
        // A scalar element of an array takes an index too.
        if (!stack.empty() && !stack.back().is_object) ++stack.back().index;
        break;
    }
    return true;
  };
  return json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
}

bool is_non_negative_integer(const json& v) {
  if (v.is_number_unsigned()) return true;
  return v.is_number_integer() && v.get<std::int64_t>() >= 0;
}

std::uint64_t read_u64(const json& v) {
  if (!is_non_negative_integer(v)) throw BadFile{};
  return v.is_number_unsigned() ? v.get<std::uint64_t>()
                                : static_cast<std::uint64_t>(v.get<std::int64_t>());
}

std::uint32_t read_u32(const json& v) {
  const std::uint64_t n = read_u64(v);
  if (n > std::numeric_limits<std::uint32_t>::max()) throw BadFile{};
  return static_cast<std::uint32_t>(n);
}

bool read_bool(const json& v) {
  if (!v.is_boolean()) throw BadFile{};
  return v.get<bool>();
}

std::string read_text(const json& v) {
  if (!v.is_string()) throw BadFile{};
  return v.get<std::string>();
}

std::optional<std::string> read_optional_text(const json& v) {
  if (v.is_null()) return std::nullopt;
  return read_text(v);
}

std::unordered_map<std::string, bool> read_optional_map(const json& v) {
  if (!v.is_object()) throw BadFile{};
  std::unordered_map<std::string, bool> out;
  for (const auto& [key, value] : v.items()) out[key] = read_bool(value);
  return out;
}

// The fields of each form, in order.
const std::vector<std::string>& form_fields(std::string_view kind) {
  static const std::vector<std::string> microsoft = {"name", "uuid", "access_token",
                                                     "refresh_token", "expires_at"};
  static const std::vector<std::string> offline = {"name"};
  return kind == "Microsoft" ? microsoft : offline;
}

Account make_account(std::string_view kind, const std::vector<const json*>& fields) {
  if (kind == "Microsoft") {
    return MicrosoftAccount{read_text(*fields[0]), read_text(*fields[1]), read_text(*fields[2]),
                            read_text(*fields[3]), read_u64(*fields[4])};
  }
  return OfflineAccount{read_text(*fields[0])};
}

std::optional<Account> read_account(const json& v, const std::string& path,
                                    const Duplicates& duplicates) {
  if (v.is_null()) return std::nullopt;
  if (v.is_array()) {
    // Positional form: the kind, then exactly that form's fields.
    if (v.empty()) throw BadFile{};
    const std::string kind = read_text(v[0]);
    if (kind != "Microsoft" && kind != "Offline") throw BadFile{};
    const auto& names = form_fields(kind);
    if (v.size() != names.size() + 1) throw BadFile{};
    std::vector<const json*> fields;
    for (std::size_t i = 1; i < v.size(); ++i) fields.push_back(&v[i]);
    return make_account(kind, fields);
  }
  if (!v.is_object()) throw BadFile{};
  auto kind_it = v.find("kind");
  if (kind_it == v.end()) throw BadFile{};
  const std::string kind = read_text(*kind_it);
  if (kind != "Microsoft" && kind != "Offline") throw BadFile{};
  if (duplicates.contains({path, "kind"})) throw BadFile{};
  std::vector<const json*> fields;
  for (const auto& name : form_fields(kind)) {
    auto it = v.find(name);
    if (it == v.end() || duplicates.contains({path, name})) throw BadFile{};
    fields.push_back(&*it);
  }
  return make_account(kind, fields);
}

// Reads the value of field `index` (0..6) into `s`.
void read_field(Settings& s, std::size_t index, const json& v, const std::string& path,
                const Duplicates& duplicates) {
  switch (index) {
    case 0:
      s.account = read_account(v, path, duplicates);
      break;
    case 1:
      s.ram_mb = read_u32(v);
      break;
    case 2:
      s.optional = read_optional_map(v);
      break;
    case 3:
      if (auto text = read_optional_text(v)) {
        s.install_dir = std::filesystem::path(*text);
      } else {
        s.install_dir.reset();
      }
      break;
    case 4:
      s.dark = read_bool(v);
      break;
    case 5:
      s.video = read_bool(v);
      break;
    case 6:
      s.event_code = read_optional_text(v);
      break;
  }
}

Settings read_settings(const json& root, const Duplicates& duplicates) {
  Settings s;
  if (root.is_array()) {
    if (root.size() > k_keys.size()) throw BadFile{};
    for (std::size_t i = 0; i < root.size(); ++i) {
      read_field(s, i, root[i], "/" + std::to_string(i), duplicates);
    }
    return s;
  }
  if (!root.is_object()) throw BadFile{};
  for (std::size_t i = 0; i < k_keys.size(); ++i) {
    if (duplicates.contains({"", k_keys[i]})) throw BadFile{};
    if (auto it = root.find(k_keys[i]); it != root.end()) {
      read_field(s, i, *it, std::string("/") + k_keys[i], duplicates);
    }
  }
  return s;
}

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
  // nlohmann skips a byte-order mark; the file format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(text)) return std::nullopt;
  try {
    Duplicates duplicates;
    const json root = parse_recording_duplicates(text, duplicates);
    return read_settings(root, duplicates);
  } catch (const BadFile&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

Settings load_settings() {
  const auto text = read_whole_file(settings_path());
  if (!text) return Settings{};
  return parse_settings(*text).value_or(Settings{});
}

std::string settings_to_json(const Settings& s) {
  ordered_json root = ordered_json::object();
  root["account"] = s.account ? account_json(*s.account) : ordered_json(nullptr);
  root["ram_mb"] = s.ram_mb;
  root["optional"] = ordered_json::object();
  for (const auto& [key, on] : s.optional) root["optional"][key] = on;
  // A folder name that is not UTF-8 cannot be JSON text: it is stored as unset, so the next
  // run asks for the folder again instead of losing the rest of the settings.
  if (s.install_dir && is_valid_utf8(s.install_dir->string())) {
    root["install_dir"] = s.install_dir->string();
  } else {
    root["install_dir"] = nullptr;
  }
  root["dark"] = s.dark;
  root["video"] = s.video;
  root["event_code"] = s.event_code ? ordered_json(*s.event_code) : ordered_json(nullptr);
  // Mod keys and the event code come from server documents: never let one bad byte stop a save.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

void save_settings(const Settings& settings) {
  // A failed save is not the player's concern: the next change saves again.
  (void)write_file(settings_path(), settings_to_json(settings), k_settings_mode);
}

}  // namespace vantori
