#include "net/https_address.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace vantori {
namespace {

// The scheme, in lower case, of `address` when the client reads it as an absolute address.
std::optional<std::string> scheme_of(std::string_view address) {
  // The client reads addresses as C strings; a NUL byte would cut the address short.
  if (address.find('\0') != std::string_view::npos) return std::nullopt;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  std::string lower(scheme);  // curl gives it in lower case
  curl_free(scheme);
  return lower;
}

}  // namespace

bool is_https_address(std::string_view address) {
  return scheme_of(address) == "https";
}

bool is_web_address(std::string_view address) {
  const auto scheme = scheme_of(address);
  if (scheme != "http" && scheme != "https") return false;
  // The parse succeeds only with the scheme first; curl would also take "http:/x", which
  // another reader of the unchanged text may take otherwise.
  return address.substr(scheme->size()).starts_with("://");
}

}  // namespace vantori
