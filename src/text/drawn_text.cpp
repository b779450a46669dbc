#include "text/drawn_text.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace vantori {

namespace {

constexpr std::string_view k_ellipsis = "\u2026";

}  // namespace

std::string_view within_drawing_bound(std::string_view text, std::string& scratch) {
  // Bytes of the first k_max_drawn_characters - 1 characters, then whether any more than one
  // character follows them.
  std::size_t pos = 0, characters = 0;
  std::size_t kept = 0;  // bytes of the characters kept when the text is cut
  while (pos < text.size() && characters < k_max_drawn_characters) {
    pos += std::max<std::size_t>(1, utf8_sequence_length(text, pos));
    if (++characters == k_max_drawn_characters - 1) kept = pos;
  }
  if (pos >= text.size()) return text;
  scratch.assign(text.substr(0, kept));
  scratch.append(k_ellipsis);
  return scratch;
}

std::string within_drawing_bound(std::string_view text) {
  std::string scratch;
  const std::string_view bounded = within_drawing_bound(text, scratch);
  return bounded.data() == scratch.data() ? std::move(scratch) : std::string(bounded);
}

}  // namespace vantori
