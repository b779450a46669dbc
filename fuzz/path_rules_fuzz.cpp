// The rules that keep the paths of server documents inside their folders, against a walk of
// this target's own. The input is lines: a path P, a link target T, then runtime entries ("key",
// a file, or "key<TAB>target", a link). Checked: stays_below(P), link_stays_inside(P, T) and
// place_key(P) against the reference, and check_runtime_paths of the entries that the manifest
// reader lets through, against a recursive walk that follows the same planned links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/runtime_paths.hpp"
#include "game/safe_path.hpp"
#include "net/path_key.hpp"

namespace {

namespace fs = std::filesystem;

// Nothing lies there, so only the planned links count.
const fs::path k_root = "/nonexistent-vantori-fuzz/runtime/java";
constexpr std::size_t k_max_entries = 64;
constexpr int k_link_budget = 40;  // links one walk may follow before it counts as a loop

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The components that name something: no empty ones, no ".".
std::vector<std::string> names(std::string_view path) {
  std::vector<std::string> out;
  for (const auto part : split(path, '/')) {
    if (!part.empty() && part != ".") out.emplace_back(part);
  }
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

bool reference_stays_below(std::string_view path) {
  if (path.starts_with('/') || path.find('\0') != std::string_view::npos) return false;
  for (const auto& part : names(path)) {
    if (part == "..") return false;
  }
  return true;
}

// Applies `parts` to a folder stack; false when one climbs above its bottom.
bool climb(std::vector<std::string>& stack, const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    if (part != "..") {
      stack.push_back(part);
    } else if (stack.empty()) {
      return false;
    } else {
      stack.pop_back();
    }
  }
  return true;
}

// A folder stack: the link's own folder, then the target applied to it.
bool reference_link_inside(std::string_view link, std::string_view target) {
  if (target.starts_with('/') || target.find('\0') != std::string_view::npos) return false;
  std::vector<std::string> folder = names(link);
  if (!folder.empty()) folder.pop_back();
  std::vector<std::string> stack;
  return climb(stack, folder) && climb(stack, names(target));
}

std::string reference_place_key(std::string_view path) {
  const auto parts = names(path);
  const auto raw = split(path, '/');
  const bool folder = !path.empty() && (raw.back().empty() || raw.back() == ".");
  if (path.starts_with('/')) return parts.empty() ? "/" : "/" + join(parts) + (folder ? "/" : "");
  if (parts.empty()) return path.empty() ? "" : ".";
  return join(parts) + (folder ? "/" : "");
}

// Walks `path` from `at` below the root, each planned link replaced by its target where it is
// met; false when the walk climbs above the root, meets an absolute target or a NUL, or follows
// more links than the budget.
bool walk(std::vector<std::string>& at, std::string_view path,
          const std::map<std::string, std::string>& links, int& budget) {
  for (const auto& part : names(path)) {
    if (part.find('\0') != std::string::npos) return false;
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    const auto link = links.find(join(at));
    if (link == links.end()) continue;
    if (--budget < 0 || link->second.starts_with('/')) return false;
    at.pop_back();
    if (!walk(at, link->second, links, budget)) return false;
  }
  return true;
}

bool reference_runtime_inside(const std::vector<std::pair<std::string, std::string>>& links,
                              const std::vector<std::string>& files) {
  std::map<std::string, std::string> planned;
  for (const auto& [key, target] : links) planned.emplace(join(names(key)), target);
  const auto folder_of = [](const std::string& key) {
    auto parts = names(key);
    if (!parts.empty()) parts.pop_back();
    return join(parts);
  };
  for (const auto& [key, target] : links) {
    std::vector<std::string> at;
    int budget = k_link_budget;
    if (!walk(at, folder_of(key) + "/" + target, planned, budget)) return false;
  }
  for (const auto& key : files) {
    std::vector<std::string> at;
    int budget = k_link_budget;
    if (!walk(at, folder_of(key), planned, budget)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = split(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
  const std::string path(lines[0]);
  const std::string_view target = lines.size() > 1 ? lines[1] : std::string_view();

  if (vantori::stays_below(path) != reference_stays_below(path)) std::abort();
  if (vantori::link_stays_inside(path, target) != reference_link_inside(path, target)) {
    std::abort();
  }
  if (vantori::place_key(path) != reference_place_key(path)) std::abort();

  // The entries as the manifest reader passes them: keys below the runtime, links whose text
  // stays inside on its own.
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> files;
  std::vector<vantori::RuntimeLink> planned;
  std::vector<vantori::DownloadItem> items;
  for (std::size_t i = 2; i < lines.size() && i < 2 + k_max_entries; ++i) {
    const auto fields = split(lines[i], '\t');
    const std::string key(fields[0]);
    if (!vantori::stays_below(key)) continue;
    if (fields.size() == 1) {
      files.push_back(key);
      items.emplace_back().path = k_root / key;
      continue;
    }
    const std::string link_target(fields[1]);
    if (!vantori::link_stays_inside(key, link_target)) continue;
    links.emplace_back(key, link_target);
    planned.push_back({k_root / key, link_target});
  }
  const bool inside = vantori::check_runtime_paths(k_root, planned, items).has_value();
  if (inside != reference_runtime_inside(links, files)) std::abort();
  return 0;
}
