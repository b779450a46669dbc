// A server's answer read the way get_json reads it: the body repaired to valid UTF-8, then one
// JSON document; none where get_json would fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/json_document.hpp"
#include "text/utf8.hpp"

inline std::optional<nlohmann::json> json_answer(const std::uint8_t* data, std::size_t size) {
  const auto text =
      vantori::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto value = vantori::parse_json_document(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}
