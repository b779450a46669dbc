#include "game/safe_path.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vantori {

std::string path_refusal(std::string_view what, std::string_view path) {
  return fmt::format("Ruta no permitida en {}: {}", what, path);
}

bool stays_below(const std::filesystem::path& relative) {
  // On the path text: iterating a path's components costs more than the installer's whole
  // pass over thousands of present files.
  const std::string_view text = relative.native();
  if (text.starts_with('/')) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (text.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool link_stays_inside(const std::filesystem::path& link, std::string_view target) {
  const std::filesystem::path to(target);
  if (to.has_root_path()) return false;
  // Depth below the root while walking from the link's folder along the target.
  long depth = 0;
  for (const auto& part : link.parent_path()) {
    if (!part.empty() && part != ".") ++depth;
  }
  for (const auto& part : to) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

}  // namespace vantori
