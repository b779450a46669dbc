#include "net/json_document.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "net/json_nesting.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

// A refusal of our own worded as the JSON reader words its syntax errors, with the line and
// the column of the byte at `offset`.
std::string syntax_error_at(std::string_view text, std::size_t offset, std::string_view what) {
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const auto line_start = before.rfind('\n');
  const std::size_t column =
      offset + 1 - (line_start == std::string_view::npos ? 0 : line_start + 1);
  return fmt::format(
      "[json.exception.parse_error.101] parse error at line {}, column {}: syntax error while "
      "parsing value - {}",
      line, column, what);
}

// The reader keeps "-0" as a signed whole 0, which the tree would write back as "0": a whole
// number without a sign. It is the number -0.0, as "-0.0" is, so that every reader of the
// tree or of its text sees a signed number, never a size or a count.
bool minus_zero_as_float(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
  if (event == nlohmann::json::parse_event_t::value && parsed.is_number_integer() &&
      !parsed.is_number_unsigned() && parsed.get<std::int64_t>() == 0) {
    parsed = -0.0;
  }
  return true;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text) {
  if (auto refused = nesting_refusal(text)) return std::unexpected(std::move(*refused));
  nlohmann::json value;
  try {
    // Only a text holding "-0" pays for the reader's per-value callback.
    value = text.find("-0") == std::string_view::npos
                ? nlohmann::json::parse(text)
                : nlohmann::json::parse(text, minus_zero_as_float);
  } catch (const nlohmann::json::exception& e) {
    // The reader quotes the last bytes it read, which may end inside a character.
    return std::unexpected(to_valid_utf8(e.what()));
  }
  if (auto refused = nul_byte_refusal(text)) return std::unexpected(std::move(*refused));
  return value;
}

std::optional<std::string> nesting_refusal(std::string_view text) {
  // Refused before the reader builds anything: such a value could not even be written out
  // again on a worker thread's stack.
  const auto deep = first_bracket_too_deep(text);
  if (!deep) return std::nullopt;
  return syntax_error_at(text, *deep,
                         fmt::format("nesting deeper than {} levels", k_max_json_nesting));
}

std::optional<std::string> nul_byte_refusal(std::string_view text) {
  // The reader takes a NUL byte for the end of the text, so a value it accepted may be
  // followed by one and by anything after it.
  const auto nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return syntax_error_at(text, nul, "unexpected NUL byte; expected end of input");
}

}  // namespace vantori
