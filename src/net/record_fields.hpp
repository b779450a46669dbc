// How a record is described once for the TOML and JSON record readers: a specialisation of
// RecordSpec names the record and lists its fields, each a key and a member pointer, visited in
// declaration order. Specialisations live in this namespace. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace vantori::records {

// Specialised per record: `name` (for messages) and `fields` (a tuple of Field).
template <class R>
struct RecordSpec;

template <class R>
concept Record = requires {
  RecordSpec<R>::name;
  RecordSpec<R>::fields;
};

template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
  bool has_default;  // may be absent and keeps the member's initial value
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, member, false};
}

template <class R, class T>
constexpr Field<R, T> with_default(std::string_view key, T R::*member) {
  return {key, member, true};
}

// Calls fn(field, position) for every field, in order.
template <class Tuple, class Fn>
constexpr void for_each_field(const Tuple& fields, Fn&& fn) {
  std::apply(
      [&](const auto&... f) {
        std::size_t i = 0;
        (fn(f, i++), ...);
      },
      fields);
}

template <class R>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(RecordSpec<R>::fields)>>;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// A text in double quotes for a message, cut after 48 bytes (at a whole character) so that a
// status line stays readable.
[[nodiscard]] std::string quoted_for_message(std::string_view text);

}  // namespace vantori::records
