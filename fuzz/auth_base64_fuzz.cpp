// Feeds arbitrary bytes to the strict base64 decoder and the textures-document reader: they
// must never crash or read out of bounds, and whatever the decoder accepts must be the one
// canonical encoding of what it gave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "auth/base64.hpp"
#include "auth/textures_document.hpp"

namespace {

std::string encode(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (n > 1) v |= std::uint32_t(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += n > 1 ? alphabet[v >> 6 & 63] : '=';
    out += n > 2 ? alphabet[v & 63] : '=';
  }
  return out;
}

void touch(const vantori::SkinEntry& entry) {
  volatile std::size_t length = entry.url ? entry.url->size() : 0;
  volatile bool slim = entry.slim;
  (void)length;
  (void)slim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto bytes = vantori::decode_base64_strict(text)) {
    if (encode(*bytes) != text) std::abort();  // a second spelling was accepted
  }
  touch(vantori::read_textures_document(text));
  touch(vantori::read_textures_property(text));
  return 0;
}
