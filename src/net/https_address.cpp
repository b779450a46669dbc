#include "net/https_address.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace vantori {

bool is_https_address(std::string_view address) {
  // The client reads addresses as C strings; a NUL byte would cut the address short.
  if (address.find('\0') != std::string_view::npos) return false;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return false;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool https = std::string_view(scheme) == "https";  // curl gives it in lower case
  curl_free(scheme);
  return https;
}

}  // namespace vantori
