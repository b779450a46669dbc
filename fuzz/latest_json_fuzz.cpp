// Feeds arbitrary bytes, read as the HTTP client reads an answer, to the latest.json reader: it
// must never crash, and it may announce an update only for another version that comes over
// https.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/json_answer.hpp"
#include "main/startup_documents.hpp"
#include "state/config.hpp"

namespace {

// The https rule, stated apart from the reader's own check: the address opens with the scheme
// "https:" in any letter case, carries no NUL byte (the client would cut it there) and names a
// host after the slashes.
bool opens_with_https(std::string_view address) {
  constexpr std::string_view scheme = "https:";
  if (address.size() < scheme.size() || address.find('\0') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
  }
  const std::size_t host = address.find_first_not_of('/', scheme.size());
  return host != std::string_view::npos &&
         std::string_view("?#").find(address[host]) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto latest = json_answer(data, size);
  if (!latest) return 0;
  const auto update = vantori::announced_update(*latest);
  if (!update) return 0;
  if (!latest->is_object() || update->version == vantori::k_launcher_version ||
      !opens_with_https(update->address) || (*latest)["version"] != update->version ||
      (*latest)["macos"] != update->address) {
    std::abort();
  }
  return 0;
}
