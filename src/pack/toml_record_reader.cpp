/*
 * Builds the reader's error messages, guards parsing against over-deep key nesting, orders a
 * table's entries by source position, and reads the non-template value kinds. type_error,
 * length_error and missing_error add a key path and, when one is known, a line and column.
 * read_value for a table of strings walks in_document_order, so the first bad value reported is
 * the first one in the text. key_nesting_error is a character scan meant to run before
 * toml::parse; it tracks string and comment states so that it counts only the dots that nest keys.
 */
#include "pack/toml_record_reader.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

namespace vantori::toml_record {

namespace {

// Describes a found node for a message. Scalars show their value, so integer 7 gives "integer
// `7`", while dates, times, arrays and tables show only their kind, and a node of type none gives
// "nothing".
std::string found_text(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string:
      return "string " + records::quoted_for_message(n.as_string()->get());
    case toml::node_type::integer:
      return fmt::format("integer `{}`", n.as_integer()->get());
    case toml::node_type::floating_point:
      return fmt::format("float `{}`", n.as_floating_point()->get());
    case toml::node_type::boolean:
      return fmt::format("boolean `{}`", n.as_boolean()->get());
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    case toml::node_type::array:
      return "array";
    case toml::node_type::table:
      return "table";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// Builds the message suffix: " for key `a.b`" unless the path is empty, then " at line L column C"
// only when the node's source line is above zero.
std::string where(const toml::node& n, const Path& path) {
  const auto& at = n.source().begin;
  std::string text = path.text.empty() ? std::string() : fmt::format(" for key `{}`", path.text);
  if (at.line > 0) text += fmt::format(" at line {} column {}", at.line, at.column);
  return text;
}

}  // namespace

std::string type_error(const toml::node& found, std::string_view expected, const Path& path) {
  return fmt::format("invalid type: {}, expected {}{}", found_text(found), expected,
                     where(found, path));
}

std::string length_error(const toml::array& found, std::string_view record, std::size_t fields,
                         const Path& path) {
  return fmt::format("invalid length {}, expected {} with {} elements{}", found.size(), record,
                     fields, where(found, path));
}

std::string missing_error(std::string_view key, const Path& path) {
  // At the root no key is named, so a missing "file" gives "missing field `file`".
  if (path.text.empty()) return fmt::format("missing field `{}`", key);
  return fmt::format("missing field `{}` for key `{}`", key, path.text);
}

std::string parse_error_text(const toml::parse_error& e) {
  const auto& at = e.source().begin;
  // Without a known line, only the library's description is given.
  if (at.line == 0) return std::string(e.description());
  return fmt::format("{} at line {} column {}", e.description(), at.line, at.column);
}

// Scans the raw text once, tracking code, comment and four string kinds, so that dots inside
// strings and comments are never counted. Depth is outer (the levels of every open inline table
// and array) plus the dots of the current key, and the scan fails at the first dot that pushes it
// past 256.
std::optional<std::string> key_nesting_error(std::string_view text) {
  constexpr std::size_t k_max_depth = 256;
  enum class In { code, comment, basic, literal, multi_basic, multi_literal };
  struct Open {
    bool table;          // an inline table (its commas start keys) or an array
    std::size_t levels;  // what it adds: its key's dots and itself
  };
  std::vector<Open> open;
  std::size_t outer = 0;     // levels of everything open
  std::size_t key_dots = 0;  // dots of the key being read
  bool in_key = true;        // at a key or a [header], where a dot nests one level
  // Inside a [header] until its closing bracket or the end of the line; dots there nest like key
  // dots.
  bool header = false;
  In in = In::code;
  std::size_t line = 1;
  auto run_of = [&](std::size_t i, char c) {
    std::size_t n = 0;
    while (i + n < text.size() && text[i + n] == c) ++n;
    return n;
  };
  auto start_key = [&] {
    in_key = true;
    key_dots = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    switch (in) {
      case In::code:
        if (c == '\n') {
          // A newline ends a key/value pair only at the top level, since inside brackets a value
          // may continue across lines.
          if (open.empty()) start_key();
          header = false;
        } else if (c == '#') {
          in = In::comment;
        } else if (c == '"' || c == '\'') {
          // Three or more quotes open a multi-line string, and the index then skips the other two
          // opening quotes.
          const bool multi = run_of(i, c) >= 3;
          in = c == '"' ? (multi ? In::multi_basic : In::basic)
                        : (multi ? In::multi_literal : In::literal);
          if (multi) i += 2;
        } else if (c == '.' && (in_key || header)) {
          // With outer 0, the key a.b.c reaches key_dots 2; the scan fails once outer plus dots
          // reaches 257.
          if (outer + ++key_dots > k_max_depth)
            return fmt::format("keys nest deeper than {} levels at line {}", k_max_depth, line);
        } else if (c == '=' && in_key) {
          in_key = false;
        } else if (c == '[' && in_key && open.empty()) {
          header = true;
        } else if (c == ']' && header) {
          header = false;
        } else if (c == '{' || c == '[') {
          // An array or inline table adds its key's dots plus one for itself. For a=[{b.c=1}],
          // depth is 1 at the bracket, 2 at the brace and 3 at the dot in b.c.
          open.push_back({c == '{', key_dots + 1});
          outer += key_dots + 1;
          if (c == '{') {
            start_key();
          } else {
            key_dots = 0;
          }
        } else if ((c == '}' || c == ']') && !open.empty()) {
          // Closing removes exactly what the matching opener added; an unmatched closer at the top
          // level is ignored.
          outer -= open.back().levels;
          open.pop_back();
          key_dots = 0;
        } else if (c == ',' && !open.empty() && open.back().table) {
          start_key();
        }
        break;
      case In::comment:
        if (c == '\n') {
          in = In::code;
          if (open.empty()) start_key();
        }
        break;
      case In::basic:
        // Skips the escaped character, so an escaped quote does not end the string.
        if (c == '\\') ++i;
        // A newline also ends a single-line string, so an unterminated string does not swallow the
        // rest of the text.
        if (c == '"' || c == '\n') in = In::code;
        break;
      case In::literal:
        if (c == '\'' || c == '\n') in = In::code;
        break;
      case In::multi_basic:
      case In::multi_literal: {
        const char quote = in == In::multi_basic ? '"' : '\'';
        if (in == In::multi_basic && c == '\\') {
          // A backslash at a line end skips the newline, so the newline is counted here because
          // the top of the loop never sees it.
          if (i + 1 < text.size() && text[i + 1] == '\n') ++line;
          ++i;
        } else if (c == quote && run_of(i, quote) >= 3) {
          i += run_of(i, quote) - 1;  // up to two quotes before the closing three are content
          in = In::code;
        }
        break;
      }
    }
  }
  return std::nullopt;
}

// Pairs each key with its source position, then stable-sorts by line and column, so keys at equal
// positions keep the library's order. The returned views point into the table's keys and nodes, so
// they stay valid only while the table does.
std::vector<std::pair<std::string_view, const toml::node*>> in_document_order(
    const toml::table& table) {
  // toml++ iterates in key order; the source position of each key gives the document's.
  std::vector<std::tuple<toml::source_position, std::string_view, const toml::node*>> keyed;
  keyed.reserve(table.size());
  for (const auto& [key, node] : table) keyed.emplace_back(key.source().begin, key.str(), &node);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const auto& pa = std::get<0>(a);
    const auto& pb = std::get<0>(b);
    return std::tie(pa.line, pa.column) < std::tie(pb.line, pb.column);
  });
  std::vector<std::pair<std::string_view, const toml::node*>> ordered;
  ordered.reserve(keyed.size());
  for (const auto& [pos, key, node] : keyed) ordered.emplace_back(key, node);
  return ordered;
}

Result read_value(const toml::node& n, std::string& out, const Path& path) {
  const auto* s = n.as_string();
  // Only a TOML string is accepted; other kinds are never converted.
  if (!s) return std::unexpected(type_error(n, "a string", path));
  out = s->get();
  return {};
}

Result read_value(const toml::node& n, bool& out, const Path& path) {
  const auto* b = n.as_boolean();
  // Only a TOML boolean is accepted, so integers such as 0 or 1 are refused.
  if (!b) return std::unexpected(type_error(n, "a boolean", path));
  out = b->get();
  return {};
}

Result read_value(const toml::node& n, std::map<std::string, std::string>& out, const Path& path) {
  const auto* table = n.as_table();
  if (!table) return std::unexpected(type_error(n, "a table of strings", path));
  // Cleared first so that earlier contents do not remain; after a failing value the map holds the
  // entries read before it.
  out.clear();
  for (const auto& [key, value] : in_document_order(*table)) {
    std::string text;
    // Each entry's path extends the table's, as in env.HOME.
    if (auto r = read_value(*value, text, path.key(key)); !r) return r;
    out.emplace(key, std::move(text));
  }
  return {};
}

// Accepts any node and deep-copies it whole; the path is unused because this kind cannot fail.
Result read_value(const toml::node& n, std::optional<TomlValue>& out, const Path&) {
  out.emplace(n);
  return {};
}

}  // namespace vantori::toml_record
