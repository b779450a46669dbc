#include "net/json_document.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vantori {

std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // The reader takes a NUL byte for the end of the text, so a value it accepted may be
  // followed by one and by anything after it.
  const auto nul = text.find('\0');
  if (nul == std::string_view::npos) return value;
  const std::string_view before = text.substr(0, nul);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const auto line_start = before.rfind('\n');
  const std::size_t column = nul + 1 - (line_start == std::string_view::npos ? 0 : line_start + 1);
  return std::unexpected(fmt::format(
      "[json.exception.parse_error.101] parse error at line {}, column {}: syntax error while "
      "parsing value - unexpected NUL byte; expected end of input",
      line, column));
}

}  // namespace vantori
