#include "net/path_key.hpp"

#include <algorithm>

namespace vantori {

namespace {

std::string relative_key(std::string_view relative) {
  std::string key;
  key.reserve(relative.size());
  bool names_folder = false;  // the last component is empty or "."
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view part = relative.substr(start, end - start);
    names_folder = part.empty() || part == ".";
    if (!names_folder) {
      if (!key.empty()) key += '/';
      key += part;
    }
    start = end + 1;
  }
  if (key.empty()) return relative.empty() ? std::string() : std::string(".");
  if (names_folder) key += '/';
  return key;
}

}  // namespace

std::string place_key(std::string_view path) {
  // On the text: every pack path of every Play and every installer item passes here, and a
  // path's own component walk costs more than all the rest of those passes.
  const std::size_t root = std::min(path.find_first_not_of('/'), path.size());
  if (root == 0) return relative_key(path);
  const std::string below = relative_key(path.substr(root));
  if (below.empty() || below == ".") return "/";
  return "/" + below;
}

}  // namespace vantori
