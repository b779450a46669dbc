#include "events/redeem_event.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "events/event_answer.hpp"
#include "net/http.hpp"
#include "net/http_agent.hpp"
#include "state/config.hpp"

namespace vantori {

namespace {

constexpr std::size_t k_min_code_points = 4;
constexpr std::size_t k_max_code_points = 256;
// An event is a few addresses and names; a pack's file map of some thousand entries still fits.
constexpr std::size_t k_event_answer_limit = 1024 * 1024;  // = 1 MiB

struct Decoded {
  std::uint32_t code_point;
  std::size_t length;  // bytes taken
};

// One code point at the start of `text` (not empty). A malformed byte counts as one character
// of its own, so a broken text still has a length.
Decoded decode_one(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  std::uint32_t cp = b0;
  if (b0 >= 0xC0 && b0 < 0xE0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 < 0xF8) {
    length = 4;
    cp = b0 & 0x07;
  } else if (b0 >= 0x80) {
    return {0xFFFD, 1};
  }
  if (length > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, length};
}

// The White_Space property of Unicode.
bool is_unicode_space(std::uint32_t cp) {
  static constexpr std::array<std::uint32_t, 9> k_singles = {0x0020, 0x0085, 0x00A0, 0x1680, 0x2028,
                                                             0x2029, 0x202F, 0x205F, 0x3000};
  if (cp >= 0x0009 && cp <= 0x000D) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  return std::find(k_singles.begin(), k_singles.end(), cp) != k_singles.end();
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(decode_one(text).length);
    ++count;
  }
  return count;
}

}  // namespace

std::string trim_event_code(std::string_view code) {
  // Leading: walk forward over spaces.
  while (!code.empty()) {
    const Decoded d = decode_one(code);
    if (!is_unicode_space(d.code_point)) break;
    code.remove_prefix(d.length);
  }
  // Trailing: remember where the last non-space character ended.
  std::size_t end = 0;
  for (std::size_t at = 0; at < code.size();) {
    const Decoded d = decode_one(code.substr(at));
    at += d.length;
    if (!is_unicode_space(d.code_point)) end = at;
  }
  return std::string(code.substr(0, end));
}

std::size_t event_code_length(std::string_view code) {
  return count_code_points(trim_event_code(code));
}

bool event_code_length_ok(std::string_view code) {
  const std::size_t length = event_code_length(code);
  return length >= k_min_code_points && length <= k_max_code_points;
}

std::expected<Event, std::string> redeem_event(std::string_view code) {
  const std::string trimmed = trim_event_code(code);
  if (!event_code_length_ok(trimmed)) {
    return std::unexpected("El código debe tener entre 4 y 256 caracteres.");
  }

  HttpRequest request;
  request.method = "POST";
  request.url = config().event_server + "/v1/redeem";
  request.headers.emplace_back("Content-Type", "application/json");
  // A code that is not valid UTF-8 cannot be written as JSON text; its broken bytes become U+FFFD.
  request.body_limit = k_event_answer_limit;
  request.body = nlohmann::json{{"code", trimmed}}.dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace);

  auto response = exchange(request);
  // An over-long answer is a body that could not be read, not a lost connection; its status
  // still decides first.
  const bool too_long = !response && response.error().kind == ExchangeFailure::Kind::BodyTooLong;
  if (!response && !too_long) {
    return std::unexpected(
        fmt::format("Sin conexión con el servidor de eventos: {}", response.error().text));
  }
  const long status = response ? response->status : response.error().status;
  switch (status) {
    case 404:
      return std::unexpected("Código no válido.");
    case 410:
      return std::unexpected("Este evento ya terminó.");
    case 429:
      return std::unexpected("Demasiados intentos, espera un minuto.");
    default:
      break;
  }
  if (status >= 400) return std::unexpected(fmt::format("Servidor de eventos: HTTP {}", status));
  if (too_long) {
    return std::unexpected(
        fmt::format("Respuesta de eventos no válida: {}", response.error().text));
  }

  auto event = parse_event_answer(response->body);
  if (!event)
    return std::unexpected(fmt::format("Respuesta de eventos no válida: {}", event.error()));
  if (!valid_event_id(event->id)) return std::unexpected("El evento tiene un id no válido.");
  return std::move(*event);
}

}  // namespace vantori
