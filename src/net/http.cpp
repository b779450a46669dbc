/*
 * Builds GET and POST requests and runs them through exchange, which performs one request and
 * follows its redirects. call_with_retries adds further attempts after transport failures only,
 * and turns a status of 400 or more into text. get_text, get_bytes, get_streamed and get_json are
 * built on it. The two POSTs call the client once and read their answers as JSON.
 */
#include "net/http.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "net/http_agent.hpp"
#include "net/json_document.hpp"
#include "state/config.hpp"
#include "text/utf8.hpp"

namespace vantori {

namespace {

constexpr int k_request_attempts = 3;  // sends of one request, transport failures only

// The body as text the way get_text reads it; an over-long body counts as empty.
std::string status_body(const std::string& body) {
  // For example, a 12 MiB error body is past k_text_limit (10 MiB), so the failure reads "HTTP
  // 500: " with nothing after it.
  return body.size() > k_text_limit ? std::string() : to_valid_utf8(body);
}

HttpRequest get_request(std::string_view url, std::optional<std::size_t> body_limit) {
  HttpRequest request;
  request.url = std::string(url);
  request.body_limit = body_limit;
  return request;
}

// A POST (never retried) whose answer is read as text, so it is bounded like one.
HttpRequest post_request(std::string_view url, std::vector<Header> headers, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::string(url);
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.body_limit = k_text_limit;
  return request;
}

}  // namespace

std::expected<HttpResponse, std::string> send_request(const HttpRequest& request) {
  auto result = exchange(request);
  if (!result) return std::unexpected(std::move(result.error().text));
  return std::move(*result);
}

std::expected<HttpResponse, std::string> call_with_retries(const HttpRequest& request) {
  const auto& pauses = config().retry_pauses;
  std::string last_error;
  for (int attempt = 0; attempt < k_request_attempts; ++attempt) {
    // Pause i-1 comes before attempt i: attempt 1 waits pauses[0] and attempt 2 waits pauses[1].
    // Attempts with no pause left go at once.
    if (attempt > 0 && static_cast<std::size_t>(attempt - 1) < pauses.size()) {
      std::this_thread::sleep_for(pauses[attempt - 1]);
    }
    auto result = exchange(request);
    if (result) {
      // A complete error answer is never retried; its body, read as text, follows the status in
      // the message.
      if (result->status >= 400) {
        return std::unexpected(
            fmt::format("HTTP {}: {}", result->status, status_body(result->body)));
      }
      return std::move(*result);
    }
    ExchangeFailure& failure = result.error();
    // An error answer whose body is over-long or broke off: its body counts as empty.
    if (failure.status >= 400) return std::unexpected(fmt::format("HTTP {}: ", failure.status));
    // Only transport failures lead to another attempt. An over-long body, an aborting sink or a
    // thrown callback returns its own text, with no address added.
    if (failure.kind != ExchangeFailure::Kind::Transport) {
      return std::unexpected(std::move(failure.text));
    }
    last_error = std::move(failure.text);
  }
  // Reached only after every attempt failed in transport; the text is the last one, and exchange
  // has already put the address in front.
  return std::unexpected(std::move(last_error));
}

std::expected<std::string, std::string> get_text(std::string_view url) {
  auto response = call_with_retries(get_request(url, k_text_limit));
  if (!response) return std::unexpected(std::move(response.error()));
  return to_valid_utf8(response->body);
}

std::expected<Bytes, std::string> get_bytes(std::string_view url, std::size_t limit) {
  auto response = call_with_retries(get_request(url, limit));
  if (!response) return std::unexpected(std::move(response.error()));
  const std::string& body = response->body;
  return Bytes(body.begin(), body.end());
}

std::expected<void, std::string> get_streamed(std::string_view url, BodySink& sink,
                                              std::optional<std::size_t> limit, Schemes schemes) {
  HttpRequest request = get_request(url, limit);
  // The sink takes the body during exchange, so the response that comes back is dropped.
  request.sink = &sink;
  request.schemes = schemes;
  auto response = call_with_retries(request);
  if (!response) return std::unexpected(std::move(response.error()));
  return {};
}

std::expected<nlohmann::json, std::string> get_json(std::string_view url) {
  auto text = get_text(url);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = parse_json_document(*text);
  // The address goes in front here because a parse failure's text, unlike a transport one, does
  // not carry it.
  if (!value) return std::unexpected(fmt::format("{}: {}", url, value.error()));
  return value;
}

std::expected<nlohmann::json, std::string> post_form(std::string_view url, const FormPairs& pairs) {
  const HttpRequest request = post_request(
      url, {{"Content-Type", "application/x-www-form-urlencoded"}}, form_urlencode(pairs));
  // send_request sends the POST once, and a status of 400 or more still comes back as a response.
  auto response = send_request(request);
  if (!response) return std::unexpected(std::move(response.error()));
  // Error answers are JSON too (OAuth "error" keys): the caller reads them as values.
  return parse_json_document(to_valid_utf8(response->body));
}

std::expected<nlohmann::json, std::string> post_json(std::string_view url,
                                                     const nlohmann::json& body) {
  const HttpRequest request =
      post_request(url, {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
                   body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // exchange is called directly so that an error answer whose body broke off can be told apart: it
  // keeps only its status, followed by a space.
  auto response = exchange(request);
  if (!response) {
    // An error answer whose body broke off: the body counts as empty.
    if (response.error().status >= 400) {
      return std::unexpected(fmt::format("{} ", response.error().status));
    }
    return std::unexpected(std::move(response.error().text));
  }
  if (response->status >= 400) {
    return std::unexpected(fmt::format("{} {}", response->status, to_valid_utf8(response->body)));
  }
  return parse_json_document(to_valid_utf8(response->body));
}

}  // namespace vantori
