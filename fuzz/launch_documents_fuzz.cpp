// The documents that a game launch is built from, as servers answer them: the input holds the
// version document, the Fabric profile, the runtime list, the runtime manifest and the asset
// index, separated by form feeds (a byte that well-formed JSON holds only escaped); each is read
// as get_json reads an answer, a part that does not read counting as null. They go through the
// installer's planning as install_game runs it (no network; the install folder does not exist)
// and through the launch command. Checked: every planned file, classpath entry, cache file and
// link lies below its folder, each link's text stays inside the runtime, no two planned
// downloads name one file, and every argument stays in proportion to the documents' own
// argument texts, with the access token only where an argument asks for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/json_answer.hpp"
#include "game/install_items.hpp"
#include "game/launch_options.hpp"
#include "game/launch_vars.hpp"
#include "game/runtime_paths.hpp"
#include "game/safe_path.hpp"
#include "net/json_members.hpp"
#include "net/path_key.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path k_install = "/nonexistent-vantori-fuzz/install";
constexpr std::string_view k_token = "TOKEN-7f3a9c";  // stands out in any argument
constexpr std::size_t k_shortest_placeholder = 11;    // "${clientid}"

std::vector<json> documents(std::string_view input) {
  std::vector<json> parts;
  while (parts.size() < 5) {
    const std::size_t end = input.find('\f');
    const std::string_view part = input.substr(0, end);
    auto value = json_answer(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
    parts.push_back(value ? std::move(*value) : json());
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  parts.resize(5);
  return parts;
}

// True when `path` is `folder`, a "/" and a relative path without ".." or NUL (an empty one
// names the folder itself).
bool lies_below(const fs::path& path, const fs::path& folder) {
  const std::string& text = path.native();
  const std::string prefix = folder.native() + "/";
  if (!text.starts_with(prefix)) return false;
  const std::string_view rest = std::string_view(text).substr(prefix.size());
  if (rest.starts_with('/') || rest.find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    if (rest.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void require(bool condition) {
  if (!condition) std::abort();
}

// Every text inside an argument list, however deep, with the count of token placeholders.
void templates_of(const json& value, std::size_t& longest, std::size_t& token_placeholders) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    longest = std::max(longest, text.size());
    for (std::size_t at = text.find("${auth_access_token}"); at != std::string::npos;
         at = text.find("${auth_access_token}", at + 1)) {
      ++token_placeholders;
    }
  } else if (value.is_structured()) {
    for (const auto& element : value) templates_of(element, longest, token_placeholders);
  }
}

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<json> parts = documents(input);
  const json& version = parts[0];
  const json& profile = parts[1];
  const json& runtime_list = parts[2];
  const json& manifest = parts[3];
  const json& index_document = parts[4];
  const json& id = vantori::member(version, "id");
  const std::string mc = id.is_string() ? id.get<std::string>() : "1.20.1";

  // The cache files.
  if (const auto path = vantori::version_document_path(k_install, mc)) {
    require(lies_below(*path, k_install / "versions"));
  }
  if (const auto path = vantori::fabric_profile_path(k_install, mc, "0.15.0")) {
    require(lies_below(*path, k_install / "versions"));
  }
  const vantori::AssetIndexRef index_ref = vantori::asset_index_ref(version);
  if (const auto path = vantori::asset_index_path(k_install, index_ref.id)) {
    require(lies_below(*path, k_install / "assets" / "indexes"));
  }

  // The plan, each part on its own so that a refusal in one still lets the others be read.
  vantori::InstallPlan plan;
  std::set<std::string> fabric_keys;
  const auto libraries = k_install / "libraries";
  (void)vantori::add_fabric_libraries(profile, k_install, "https://maven.example/", plan,
                                      fabric_keys);
  (void)vantori::add_version_libraries(version, k_install, fabric_keys, plan);
  for (const auto& item : plan.items) require(lies_below(item.path, libraries));
  if (vantori::version_document_path(k_install, mc)) {
    vantori::add_client(version, k_install, mc, plan);
    require(lies_below(plan.items.back().path, k_install / "versions"));
  }
  require(plan.classpath.size() == plan.items.size());
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    require(plan.classpath[i] == plan.items[i].path);
  }

  const std::size_t before = plan.items.size();
  if (index_document.is_object()) {
    const auto index = vantori::AssetIndex::of(index_document);
    if (vantori::add_asset_objects(index, k_install, "https://assets.example", plan)) {
      for (std::size_t i = before; i < plan.items.size(); ++i) {
        require(lies_below(plan.items[i].path, k_install / "assets" / "objects"));
      }
    }
  }

  const std::string component = vantori::runtime_component(version);
  (void)vantori::runtime_manifest_url(runtime_list, component);
  if (const auto runtime = vantori::runtime_folder(k_install, component)) {
    require(lies_below(*runtime, k_install / "runtime"));
    vantori::InstallPlan runtime_plan;
    if (vantori::add_runtime_files(manifest, *runtime, runtime_plan)) {
      for (const auto& item : runtime_plan.items) require(lies_below(item.path, *runtime));
      for (const auto& link : runtime_plan.links) {
        require(lies_below(link.link, *runtime));
        const std::string key = link.link.native().substr(runtime->native().size() + 1);
        require(vantori::link_stays_inside(key, link.target));
      }
      (void)vantori::check_runtime_paths(*runtime, runtime_plan.links, runtime_plan.items);
      for (auto& item : runtime_plan.items) plan.items.push_back(std::move(item));
    }
  }

  const auto unique = vantori::unique_destinations(plan.items);
  std::set<std::string> places;
  for (const auto& item : unique)
    require(places.insert(vantori::place_key(item.path.native())).second);

  // The launch command.
  vantori::InstallResult install;
  install.java = k_install / "runtime/java/jre.bundle/Contents/Home/bin/java";
  install.classpath = plan.classpath;
  install.version = version;
  install.profile = profile;
  const vantori::MicrosoftAccount account{"Steve", "0123456789abcdef0123456789abcdef",
                                          std::string(k_token), "refresh", 1};
  const auto vars = vantori::make_launch_vars(install, account, k_install, "/g");
  const vantori::LaunchCommand command{vantori::memory_options(4096), "127.0.0.1:25570",
                                       "/opt/launcher"};
  const auto arguments = vantori::java_arguments(install, vars, command);
  if (!arguments) return 0;

  std::size_t longest_template = 64;  // the launcher's own options
  std::size_t token_placeholders = 0;
  templates_of(vantori::member(version, "arguments"), longest_template, token_placeholders);
  templates_of(vantori::member(profile, "arguments"), longest_template, token_placeholders);
  templates_of(vantori::member(profile, "mainClass"), longest_template, token_placeholders);
  std::size_t longest_value = 64;
  for (const std::string& value :
       {vars.classpath, vars.version_name, vars.player_name, vars.natives_directory.native(),
        vars.game_directory.native(), (vars.install_folder / "libraries").native(), vars.uuid,
        vars.access_token, index_ref.id}) {
    longest_value = std::max(longest_value, value.size());
  }
  // Invalid UTF-8 in a path grows by at most three bytes a byte when it is replaced.
  longest_value *= 3;
  const std::size_t bound =
      longest_template + (longest_template / k_shortest_placeholder) * longest_value;
  std::size_t tokens = 0;
  for (const auto& argument : *arguments) {
    require(argument.size() <= bound);
    tokens += occurrences(argument, k_token);
  }
  // A token that the input spells itself may come from anywhere.
  if (input.find(k_token) == std::string_view::npos) require(tokens <= token_placeholders);
  return 0;
}
