// SHA digests as hexadecimal text. Pure functions, any thread; one DigestStream belongs to one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vantori {

// 0 SHA-1, 1 SHA-256, anything else SHA-512.
enum class DigestKind : std::uint8_t { Sha1 = 0, Sha256 = 1, Sha512 = 2 };

// Lower-case hexadecimal digest of the bytes (40, 64 or 128 characters).
[[nodiscard]] std::string digest_hex(DigestKind kind, std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string digest_hex(DigestKind kind, std::string_view bytes);
// The digest of bytes that arrive piece by piece: the same text as digest_hex of them all.
class DigestStream {
 public:
  explicit DigestStream(DigestKind kind);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  void restart();  // forgets every byte taken so far
  void update(std::string_view bytes);
  [[nodiscard]] std::string hex();  // the digest so far; ends the stream until restart()

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Lower-case MD5 (the offline player id needs it).
[[nodiscard]] std::string md5_hex(std::string_view bytes);
// Two lower-case hexadecimal digits per byte.
[[nodiscard]] std::string hex_string(std::span<const std::uint8_t> bytes);
// Same length and equal byte for byte, ignoring ASCII letter case.
[[nodiscard]] bool digests_equal(std::string_view a, std::string_view b);

}  // namespace vantori
