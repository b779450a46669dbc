#include "game/runtime_paths.hpp"

#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "game/safe_path.hpp"

namespace vantori {
namespace {

// More links in one walk than this is a loop (the system's own limit is of this order).
constexpr int k_max_links_followed = 40;

std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text;
}

// The key of a path below the root, as the manifest gave it.
std::string key_of(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::string& root_text = root.native();
  const std::string& text = path.native();
  if (text.size() > root_text.size() && text.starts_with(root_text)) {
    return text.substr(root_text.size() + (text[root_text.size()] == '/' ? 1 : 0));
  }
  return text;
}

class Walker {
 public:
  Walker(std::filesystem::path root, const std::vector<RuntimeLink>& links)
      : root_(std::move(root)) {
    for (const auto& link : links)
      planned_.emplace(joined(components(key_of(root_, link.link))), link.target);
  }

  // True when walking `parts` from the root, links followed, never leaves the root.
  bool stays_inside(std::vector<std::string> parts) {
    std::vector<std::string> pending(parts.rbegin(), parts.rend());  // next part at the back
    std::vector<std::string> at;
    int followed = 0;
    while (!pending.empty()) {
      std::string part;
      part.swap(pending.back());
      pending.pop_back();
      // The system would end the name at the NUL and walk somewhere else.
      if (part.find('\0') != std::string::npos) return false;
      if (part == "..") {
        if (at.empty()) return false;
        at.pop_back();
        continue;
      }
      at.push_back(std::move(part));
      const auto target = link_at(joined(at));
      if (!target) continue;
      if (++followed > k_max_links_followed || target->starts_with('/')) return false;
      at.pop_back();
      const auto more = components(*target);
      pending.insert(pending.end(), more.rbegin(), more.rend());
    }
    return true;
  }

 private:
  // The target of the link at `key`: what is on disk when something is, else the planned link.
  std::optional<std::string> link_at(const std::string& key) {
    const std::filesystem::path path = root_ / key;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) return std::nullopt;
      std::error_code ec;
      auto target = std::filesystem::read_symlink(path, ec);
      // An unreadable link is taken as leading anywhere.
      return ec ? std::string("/") : target.string();
    }
    const auto found = planned_.find(key);
    if (found == planned_.end()) return std::nullopt;
    return found->second;
  }

  std::filesystem::path root_;
  std::unordered_map<std::string, std::string> planned_;
};

}  // namespace

std::expected<void, std::string> check_runtime_paths(const std::filesystem::path& runtime_dir,
                                                     const std::vector<RuntimeLink>& links,
                                                     std::span<const DownloadItem> files) {
  Walker walker(runtime_dir, links);
  for (const auto& link : links) {
    const std::string key = key_of(runtime_dir, link.link);
    auto parts = components(key);
    if (!parts.empty()) parts.pop_back();  // from the link's folder, along its target
    for (auto& part : components(link.target)) parts.push_back(std::move(part));
    if (!walker.stays_inside(std::move(parts))) {
      return std::unexpected(path_refusal(fmt::format("el enlace de Java {}", key), link.target));
    }
  }
  std::unordered_set<std::string> safe_folders;  // runtimes hold hundreds of files in few folders
  for (const auto& file : files) {
    const std::string key = key_of(runtime_dir, file.path);
    auto parts = components(key);
    if (!parts.empty()) parts.pop_back();
    std::string folder = joined(parts);
    if (safe_folders.contains(folder)) continue;
    if (!walker.stays_inside(std::move(parts))) {
      return std::unexpected(path_refusal(fmt::format("el archivo de Java {}", key), key));
    }
    safe_folders.insert(std::move(folder));
  }
  return {};
}

}  // namespace vantori
