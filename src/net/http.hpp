// The process-wide HTTP agent and the request functions on top of it.
// Every function may be called from any worker thread at once (never from the GUI thread:
// they block). Each gives its value or the failure's display text.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantori {

using Bytes = std::vector<std::uint8_t>;
using Header = std::pair<std::string, std::string>;
using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Takes a response body piece by piece instead of holding it whole. Only answers below 400 that
// are not followed as redirects go to the sink; error bodies stay in HttpResponse::body.
struct BodySink {
  std::function<bool()> restart;                // before each request sent, so a retry starts over
  std::function<bool(std::string_view)> write;  // each piece in order
  // false from either aborts the request at once, without a retry: the sink keeps its reason.
};

// The schemes a request may reach, its redirects included.
enum class Schemes {
  HttpOrHttps,
  HttpsOnly,  // every hop over a connection whose server certificate was verified
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // sent in this order, beside the agent's User-Agent
  std::string body;             // sent when not empty or when method is POST
  // Bodies longer than this, held or streamed, fail with the client's over-long-body text
  // (not retried); none = no limit. Error bodies of a streamed request are held and read
  // as text, so they never pass k_text_limit.
  std::optional<std::size_t> body_limit;
  BodySink* sink = nullptr;  // not owned; none = the body is held in HttpResponse::body
  // A redirect to a scheme outside these fails as a transport failure with the client's text.
  Schemes schemes = Schemes::HttpOrHttps;
};

struct HttpResponse {
  long status = 0;
  std::string body;             // decoded (gzip undone)
  std::vector<Header> headers;  // names lower-cased
};

// One attempt on the shared agent: the response whatever its status, or the client's text of a
// transport failure (with the address in front). Redirects are followed up to 5 times and an
// Authorization header is dropped at every redirect.
[[nodiscard]] std::expected<HttpResponse, std::string> send_request(const HttpRequest& request);

// GET with up to three attempts after transport failures (pauses from config().retry_pauses).
// A status of 400 or more fails at once with "HTTP {}: {}" (status, body; empty when the body
// cannot be read whole).
[[nodiscard]] std::expected<HttpResponse, std::string> call_with_retries(
    const HttpRequest& request);

inline constexpr std::size_t k_text_limit = 10 * 1024 * 1024;  // = 10,485,760 bytes

// Body as text, at most k_text_limit bytes, invalid UTF-8 replaced by U+FFFD.
[[nodiscard]] std::expected<std::string, std::string> get_text(std::string_view url);
// Body as bytes, at most `limit` bytes: every body held whole has a bound, so a server that
// never ends its answer costs a failed request instead of the process's memory.
[[nodiscard]] std::expected<Bytes, std::string> get_bytes(std::string_view url, std::size_t limit);
// get_bytes with the body handed to `sink` as it arrives instead of held; the same retries and
// texts. A sink that aborts ends the call at once with an empty text.
[[nodiscard]] std::expected<void, std::string> get_streamed(
    std::string_view url, BodySink& sink, std::optional<std::size_t> limit = std::nullopt,
    Schemes schemes = Schemes::HttpOrHttps);
// get_text parsed as one JSON value; a parse failure gives "{}: {}" (address, reader's text).
[[nodiscard]] std::expected<nlohmann::json, std::string> get_json(std::string_view url);
// Form-urlencoded POST, never retried; the body is parsed as JSON whatever the status. Both POSTs
// read their answers as get_text does, at most k_text_limit bytes.
[[nodiscard]] std::expected<nlohmann::json, std::string> post_form(std::string_view url,
                                                                   const FormPairs& pairs);
// JSON POST, never retried; a status of 400 or more fails with "{} {}" (status, body; empty
// when the body cannot be read whole, an over-long one too).
[[nodiscard]] std::expected<nlohmann::json, std::string> post_json(std::string_view url,
                                                                   const nlohmann::json& body);

// The application/x-www-form-urlencoded body of the pairs, in order.
[[nodiscard]] std::string form_urlencode(const FormPairs& pairs);

}  // namespace vantori
