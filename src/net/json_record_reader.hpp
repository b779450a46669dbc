// Strict reading of JSON documents into plain records, shared by launcher.json, pack-state.json
// and the event server's answer: one value with only white space around it, at most 128 levels
// of nesting, a record's known keys at most once, unknown keys skipped unexamined, the first
// failing value reported before any missing field, missing fields reported in field order, a
// record also accepted as an array of its values by position, and the line and column in every
// message. Linear in the input. Pure; any thread.
//
// A reader describes each record once by specialising records::RecordSpec
// (net/record_fields.hpp):
//   template <> struct RecordSpec<PackRef> {
//     static constexpr std::string_view name = "struct PackRef";
//     static constexpr auto fields =
//         std::tuple{field("url", &PackRef::url), with_default("files", &PackRef::files)};
//   };
// `field` is required, unless its type is std::optional<T> (absent or null = none);
// `with_default` may be absent and keeps the member's initial value. In the array form every
// value up to the last `field` must be present; further `with_default` ones may be left off.
// A spec may add `static constexpr bool unknown_keys_may_repeat = true;` (otherwise any key met
// twice in the record's object is refused).
// Value kinds: std::string, bool, std::uint32_t, std::uint64_t, std::optional<T>,
// std::pair<A, B> (an array of two), maps from text (an object; a repeated key keeps the last
// value) and any type with a RecordSpec. Other kinds are added as read_value overloads in this
// namespace, found through the Node argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/json_nesting.hpp"
#include "net/record_fields.hpp"

namespace vantori::json_record {

inline constexpr std::size_t k_max_depth = k_max_json_nesting;

struct Location {
  std::size_t line = 1;
  std::size_t column = 0;  // bytes of the line up to and including the one meant; 0 = empty line
};

struct Member;

// A parsed value with where it stands; objects keep every member in document order, repeated
// keys included, so that records and maps can apply their own rules.
struct Node {
  enum class Kind {
    null,
    boolean,
    unsigned_integer,
    negative_integer,
    floating,
    string,
    array,
    object
  };
  Kind kind = Kind::null;
  Location at;   // the value's first byte
  Location end;  // the closing bracket or brace of an array or object
  bool boolean = false;
  std::uint64_t number = 0;  // an unsigned integer's value
  std::string text;          // a string's value, or a number as written
  std::vector<Node> items;
  std::vector<Member> members;
};

struct Member {
  std::string key;
  Location at;  // the key's opening quote
  Node value;
};

using Result = std::expected<void, std::string>;

// Parses one JSON value with only white space (space, tab, line feed, carriage return) around
// it. The message names the fault and its place: "trailing characters at line 1 column 33".
[[nodiscard]] std::expected<Node, std::string> parse_tree(std::string_view text);

// Messages of the reader.
[[nodiscard]] std::string located(std::string_view what, const Location& at);
[[nodiscard]] std::string type_error(const Node& found, std::string_view expected);
[[nodiscard]] std::string value_error(const Node& found, std::string_view expected);
[[nodiscard]] std::string length_error(const Node& found, std::string_view expected);

using records::field;
using records::Field;
using records::Record;
using records::RecordSpec;
using records::with_default;

template <class M>
concept TextMap = requires(M m, std::string k, typename M::mapped_type v) {
  requires std::is_same_v<typename M::key_type, std::string>;
  m.insert_or_assign(std::move(k), std::move(v));
};

// Value kinds.
[[nodiscard]] Result read_value(const Node& n, std::string& out);
[[nodiscard]] Result read_value(const Node& n, bool& out);
[[nodiscard]] Result read_value(const Node& n, std::uint32_t& out);
[[nodiscard]] Result read_value(const Node& n, std::uint64_t& out);
template <class T>
[[nodiscard]] Result read_value(const Node& n, std::optional<T>& out);
template <class A, class B>
[[nodiscard]] Result read_value(const Node& n, std::pair<A, B>& out);
template <TextMap M>
[[nodiscard]] Result read_value(const Node& n, M& out);
template <Record R>
[[nodiscard]] Result read_value(const Node& n, R& out);

namespace detail {

template <class R, class T>
constexpr bool required_of(const Field<R, T>& f) {
  return !f.has_default && !records::is_optional<T>;
}

using records::field_count;
using records::for_each_field;

// Values the array form must hold: up to the last field without a default.
template <class R>
constexpr std::size_t min_elements() {
  std::size_t min = 0;
  for_each_field(RecordSpec<R>::fields, [&](const auto& f, std::size_t i) {
    if (!f.has_default) min = i + 1;
  });
  return min;
}

template <class R>
constexpr bool unknown_keys_may_repeat() {
  if constexpr (requires { RecordSpec<R>::unknown_keys_may_repeat; }) {
    return RecordSpec<R>::unknown_keys_may_repeat;
  } else {
    return false;
  }
}

[[nodiscard]] std::string missing_error(std::string_view key, const Location& at);
[[nodiscard]] std::string duplicate_error(const Member& m);
[[nodiscard]] std::string short_error(const Node& array, std::size_t have, std::string_view record,
                                      std::size_t fields);
[[nodiscard]] std::string trailing_error(const Node& extra);

}  // namespace detail

// The object form: known keys read in document order, each at most once.
template <Record R>
[[nodiscard]] Result read_members(const Node& object, R& out) {
  constexpr auto& fields = RecordSpec<R>::fields;
  constexpr std::size_t count = detail::field_count<R>;
  bool seen[count] = {};
  std::unordered_set<std::string_view> unknown;

  for (const Member& m : object.members) {
    std::size_t match = count;
    detail::for_each_field(fields, [&](const auto& f, std::size_t i) {
      if (match == count && f.key == m.key) match = i;
    });
    if (match == count) {
      if constexpr (!detail::unknown_keys_may_repeat<R>()) {
        if (!unknown.insert(m.key).second) return std::unexpected(detail::duplicate_error(m));
      }
      continue;  // not ours: skipped without looking at the value
    }
    if (seen[match]) return std::unexpected(detail::duplicate_error(m));
    seen[match] = true;
    Result r;
    detail::for_each_field(fields, [&](const auto& f, std::size_t i) {
      if (i == match) r = read_value(m.value, out.*f.member);
    });
    if (!r) return r;
  }

  Result r;
  detail::for_each_field(fields, [&](const auto& f, std::size_t i) {
    if (r && detail::required_of(f) && !seen[i])
      r = std::unexpected(detail::missing_error(f.key, object.end));
  });
  return r;
}

// The array form from element `first` on: element first + i stands for field i.
template <Record R>
[[nodiscard]] Result read_positional(const Node& array, R& out, std::size_t first = 0) {
  constexpr std::size_t count = detail::field_count<R>;
  const std::size_t have = array.items.size() - first;
  Result r;
  detail::for_each_field(RecordSpec<R>::fields, [&](const auto& f, std::size_t i) {
    if (!r || i >= have) return;
    r = read_value(array.items[first + i], out.*f.member);
  });
  if (!r) return r;
  if (have < detail::min_elements<R>())
    return std::unexpected(detail::short_error(array, have, RecordSpec<R>::name, count));
  if (have > count) return std::unexpected(detail::trailing_error(array.items[first + count]));
  return {};
}

template <Record R>
Result read_value(const Node& n, R& out) {
  if (n.kind == Node::Kind::object) return read_members(n, out);
  if (n.kind == Node::Kind::array) return read_positional(n, out);
  return std::unexpected(type_error(n, RecordSpec<R>::name));
}

template <class T>
Result read_value(const Node& n, std::optional<T>& out) {
  if (n.kind == Node::Kind::null) {
    out.reset();
    return {};
  }
  T value{};
  if (auto r = read_value(n, value); !r) return r;
  out = std::move(value);
  return {};
}

template <class A, class B>
Result read_value(const Node& n, std::pair<A, B>& out) {
  constexpr std::string_view expected = "a tuple of size 2";
  if (n.kind != Node::Kind::array) return std::unexpected(type_error(n, expected));
  if (n.items.size() != 2) return std::unexpected(length_error(n, expected));
  if (auto r = read_value(n.items[0], out.first); !r) return r;
  return read_value(n.items[1], out.second);
}

template <TextMap M>
Result read_value(const Node& n, M& out) {
  if (n.kind != Node::Kind::object) return std::unexpected(type_error(n, "a map"));
  out.clear();
  for (const Member& m : n.members) {
    typename M::mapped_type value{};
    if (auto r = read_value(m.value, value); !r) return r;
    out.insert_or_assign(m.key, std::move(value));  // a repeated key keeps the last value
  }
  return {};
}

// Parses a whole document and reads its root as R. Never throws.
template <class R>
[[nodiscard]] std::expected<R, std::string> read_document(std::string_view text) {
  auto root = parse_tree(text);
  if (!root) return std::unexpected(std::move(root.error()));
  R record{};
  if (auto r = read_value(*root, record); !r) return std::unexpected(std::move(r.error()));
  return record;
}

}  // namespace vantori::json_record
