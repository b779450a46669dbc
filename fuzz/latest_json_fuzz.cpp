// Feeds arbitrary bytes, read as the HTTP client reads an answer, to the latest.json reader: it
// must never crash, and it may announce an update only for another version that comes over
// https.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/json_answer.hpp"
#include "main/startup_documents.hpp"
#include "net/https_address.hpp"
#include "state/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto latest = json_answer(data, size);
  if (!latest) return 0;
  const auto update = vantori::announced_update(*latest);
  if (!update) return 0;
  if (!latest->is_object() || update->version == vantori::k_launcher_version ||
      !vantori::is_https_address(update->address) || (*latest)["version"] != update->version ||
      (*latest)["macos"] != update->address) {
    std::abort();
  }
  return 0;
}
