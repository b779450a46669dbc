#include "game/safe_path.hpp"

namespace vantori {

bool stays_below(const std::filesystem::path& relative) {
  if (relative.has_root_path()) return false;
  for (const auto& part : relative) {
    if (part == "..") return false;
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
