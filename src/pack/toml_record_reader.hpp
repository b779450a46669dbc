// Strict reading of TOML tables into plain records, shared by the pack's three TOML readers:
// keys visited in the table's own document order, unknown keys skipped unexamined, the first
// failing value reported before any missing key, missing keys reported in field order, and a
// record also accepted as an array of its values by position. Pure; any thread.
//
// A reader describes each record once by specialising records::RecordSpec
// (net/record_fields.hpp):
//   template <> struct RecordSpec<IndexRef> {
//     static constexpr std::string_view name = "struct IndexRef";
//     static constexpr auto fields = std::tuple{field("file", &IndexRef::file), ...};
//   };
// Field kinds follow the member types: std::string is required text, std::optional<T> may be
// absent, bool defaults to false (and may be left off the end of the array form),
// std::vector<R> is a list of records, std::map<std::string, std::string> a table of strings,
// std::optional<TomlValue> any value kept whole, and any type with a RecordSpec a nested record.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "net/record_fields.hpp"
#include "pack/toml_value.hpp"

namespace vantori::toml_record {

using records::field;
using records::Field;
using records::Record;
using records::RecordSpec;

using Result = std::expected<void, std::string>;

// Where a value sits, for messages: "index.hash", "files[3].file"; empty at the root.
struct Path {
  std::string text;
  [[nodiscard]] Path key(std::string_view k) const {
    return {text.empty() ? std::string(k) : text + "." + std::string(k)};
  }
  [[nodiscard]] Path index(std::size_t i) const { return {text + "[" + std::to_string(i) + "]"}; }
};

// Messages of the reader.
[[nodiscard]] std::string type_error(const toml::node& found, std::string_view expected,
                                     const Path& path);
[[nodiscard]] std::string length_error(const toml::array& found, std::string_view record,
                                       std::size_t fields, const Path& path);
[[nodiscard]] std::string missing_error(std::string_view key, const Path& path);
[[nodiscard]] std::string parse_error_text(const toml::parse_error& e);

// The TOML library builds and frees the tables of a dotted key or a [table.header]
// recursively, one stack frame per level, and a long enough key exhausts the stack of a
// worker thread. Gives the refusal text for a line that nests keys deeper than the library's
// own limit for arrays and inline tables (256), counting the dots outside strings and comments.
[[nodiscard]] std::optional<std::string> key_nesting_error(std::string_view text);

// A table's entries in document order (by each key's source position).
[[nodiscard]] std::vector<std::pair<std::string_view, const toml::node*>> in_document_order(
    const toml::table& table);

// Value kinds.
[[nodiscard]] Result read_value(const toml::node& n, std::string& out, const Path& path);
[[nodiscard]] Result read_value(const toml::node& n, bool& out, const Path& path);
[[nodiscard]] Result read_value(const toml::node& n, std::map<std::string, std::string>& out,
                                const Path& path);
[[nodiscard]] Result read_value(const toml::node& n, std::optional<TomlValue>& out,
                                const Path& path);
template <class T>
[[nodiscard]] Result read_value(const toml::node& n, std::optional<T>& out, const Path& path);
template <class T>
[[nodiscard]] Result read_value(const toml::node& n, std::vector<T>& out, const Path& path);
template <Record R>
[[nodiscard]] Result read_value(const toml::node& n, R& out, const Path& path);

namespace detail {

// Absent is an error only for kinds with no default.
template <class R, class T>
constexpr bool required_of(const Field<R, T>&) {
  return !records::is_optional<T> && !std::is_same_v<T, bool>;
}
template <class R, class T>
constexpr bool defaults_false(const Field<R, T>&) {
  return std::is_same_v<T, bool>;
}

using records::field_count;
using records::for_each_field;

}  // namespace detail

template <Record R>
[[nodiscard]] Result read_table(const toml::table& table, R& out, const Path& path) {
  constexpr auto& fields = RecordSpec<R>::fields;
  constexpr std::size_t count = detail::field_count<R>;
  bool seen[count] = {};

  for (const auto& [key, node] : in_document_order(table)) {
    std::size_t match = count;
    detail::for_each_field(fields, [&](const auto& f, std::size_t i) {
      if (match == count && f.key == key) match = i;
    });
    if (match == count) continue;  // not ours: skipped without looking at the value
    Result r;
    detail::for_each_field(fields, [&](const auto& f, std::size_t i) {
      if (i == match) r = read_value(*node, out.*f.member, path.key(f.key));
    });
    if (!r) return r;
    seen[match] = true;
  }

  Result r;
  detail::for_each_field(fields, [&](const auto& f, std::size_t i) {
    if (r && detail::required_of(f) && !seen[i]) r = std::unexpected(missing_error(f.key, path));
  });
  return r;
}

// The array form: element i stands for field i; trailing booleans may be left off, further
// elements are ignored unexamined.
template <Record R>
[[nodiscard]] Result read_positional(const toml::array& array, R& out, const Path& path) {
  constexpr std::size_t count = detail::field_count<R>;
  Result r;
  detail::for_each_field(RecordSpec<R>::fields, [&](const auto& f, std::size_t i) {
    if (!r) return;
    if (i < array.size()) {
      r = read_value(*array.get(i), out.*f.member, path.key(f.key));
    } else if (!detail::defaults_false(f)) {
      r = std::unexpected(length_error(array, RecordSpec<R>::name, count, path));
    }
  });
  return r;
}

template <Record R>
Result read_value(const toml::node& n, R& out, const Path& path) {
  if (const auto* t = n.as_table()) return read_table(*t, out, path);
  if (const auto* a = n.as_array()) return read_positional(*a, out, path);
  return std::unexpected(type_error(n, RecordSpec<R>::name, path));
}

template <class T>
Result read_value(const toml::node& n, std::optional<T>& out, const Path& path) {
  T value{};
  if (auto r = read_value(n, value, path); !r) return r;
  out = std::move(value);
  return {};
}

template <class T>
Result read_value(const toml::node& n, std::vector<T>& out, const Path& path) {
  const auto* array = n.as_array();
  if (!array) return std::unexpected(type_error(n, "an array", path));
  out.clear();
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    T value{};
    if (auto r = read_value(*array->get(i), value, path.index(i)); !r) return r;
    out.push_back(std::move(value));
  }
  return {};
}

// Parses a whole document and reads its root table as R. Never throws.
template <Record R>
[[nodiscard]] std::expected<R, std::string> read_document(std::string_view text) {
  if (auto deep = key_nesting_error(text)) return std::unexpected(std::move(*deep));
  try {
    const toml::table root = toml::parse(text);
    R record{};
    if (auto r = read_table(root, record, Path{}); !r) return std::unexpected(std::move(r.error()));
    return record;
  } catch (const toml::parse_error& e) {
    return std::unexpected(parse_error_text(e));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace vantori::toml_record
