/*
 * One forward pass counts brackets outside strings and stops at the first bracket past the limit.
 */
#include "net/json_nesting.hpp"

namespace vantori {

std::optional<std::size_t> first_bracket_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // A backslash as the very last byte steps i past the size, which ends the loop.
        ++i;  // the escaped byte cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > k_max_json_nesting) return i;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace vantori
