#include "game/safe_path.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace vantori {
namespace {

// Calls `visit` with each component of `text` except empty ones and ".", in order.
template <typename Visit>
void for_each_component(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") visit(part);
    start = end + 1;
  }
}

// `text` with each NUL byte written as the document wrote it, so the message shows it whole.
std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string path_refusal(std::string_view what, std::string_view path) {
  return fmt::format("Ruta no permitida en {}: {}", shown(what), shown(path));
}

bool stays_below(const std::filesystem::path& relative) {
  // On the path text: iterating a path's components costs more than the installer's whole
  // pass over thousands of present files.
  const std::string_view text = relative.native();
  // Every system call ends the name at a NUL byte: "lib/..\0x" would be "lib/..".
  if (text.starts_with('/') || text.find('\0') != std::string_view::npos) return false;
  bool below = true;
  for_each_component(text, [&below](std::string_view part) { below = below && part != ".."; });
  return below;
}

bool link_stays_inside(const std::filesystem::path& link, std::string_view target) {
  if (target.starts_with('/') || target.find('\0') != std::string_view::npos) return false;
  // The link is the last real component of its path ("a/b/" and "a/b/." are the link "b" in
  // "a"); the target is walked from the folder holding it, counting the depth below the root.
  std::vector<std::string_view> folder;
  for_each_component(link.native(), [&folder](std::string_view part) { folder.push_back(part); });
  if (!folder.empty()) folder.pop_back();
  long depth = 0;
  bool inside = true;
  const auto step = [&depth, &inside](std::string_view part) {
    depth += part == ".." ? -1 : 1;
    if (depth < 0) inside = false;
  };
  for (const auto part : folder) step(part);
  for_each_component(target, step);
  return inside;
}

}  // namespace vantori
