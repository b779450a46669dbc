// How a record reader names a record's fields once, shared by the TOML and JSON record readers:
// each field is a key and a member pointer, visited in declaration order. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace vantori::records {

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

template <class Tuple>
inline constexpr std::size_t count_of = std::tuple_size_v<std::remove_cvref_t<Tuple>>;

// A text in double quotes for a message, cut after 48 bytes (at a whole character) so that a
// status line stays readable.
[[nodiscard]] std::string quoted_for_message(std::string_view text);

}  // namespace vantori::records
