/*
 * Computes SHA and MD5 digests through OpenSSL's EVP interface and renders them as lower-case hex.
 * The one-shot functions run EVP_Digest on an algorithm set fetched once. DigestStream keeps its
 * own EVP context, which restart, update and hex drive in that order. digests_equal compares hex
 * texts without regard to case, so a digest published in upper case still matches.
 */
#include "net/digest.hpp"

#include <openssl/evp.h>

#include <array>

namespace vantori {

namespace {

// The algorithms fetched once for the process. EVP_sha1() and its kin are fetched again by each
// EVP_DigestInit_ex, under a lock of OpenSSL's that the download threads then take in turn for
// every file. Never freed: threads may digest while the process ends.
struct Algorithms {
  const EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
};

const EVP_MD* algorithm(DigestKind kind) {
  // A function-local static is initialized once even when threads race, so every caller shares the
  // same three fetches.
  static const Algorithms* const fetched = new Algorithms();
  // Switching on the raw byte rather than the enum lets out-of-range values fall to default.
  switch (static_cast<std::uint8_t>(kind)) {
    case 0:
      return fetched->sha1;
    case 1:
      return fetched->sha256;
    default:  // every other value, stored kinds included, means SHA-512
      return fetched->sha512;
  }
}

std::string digest_of(const EVP_MD* md, const void* data, std::size_t size) {
  // EVP_MAX_MD_SIZE fits the largest digest; length reports the bytes written: 20 for SHA-1, 32
  // for SHA-256, 64 for SHA-512.
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  EVP_Digest(data, size, out.data(), &length, md, nullptr);
  return hex_string(std::span<const std::uint8_t>(out.data(), length));
}

// Only ASCII capitals fold; every other byte compares as it is.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

struct DigestStream::Context {
  const EVP_MD* md = nullptr;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

DigestStream::DigestStream(DigestKind kind) : context_(std::make_unique<Context>()) {
  context_->md = algorithm(kind);
  // The constructor starts the stream, so update may follow it directly.
  restart();
}

DigestStream::~DigestStream() = default;

void DigestStream::restart() {
  EVP_DigestInit_ex(context_->ctx, context_->md, nullptr);
}

void DigestStream::update(std::string_view bytes) {
  EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size());
}

std::string DigestStream::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, out.data(), &length);
  return hex_string(std::span<const std::uint8_t>(out.data(), length));
}

std::string digest_hex(DigestKind kind, std::span<const std::uint8_t> bytes) {
  return digest_of(algorithm(kind), bytes.data(), bytes.size());
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
  return digest_of(algorithm(kind), bytes.data(), bytes.size());
}

std::string md5_hex(std::string_view bytes) {
  return digest_of(EVP_md5(), bytes.data(), bytes.size());
}

std::string hex_string(std::span<const std::uint8_t> bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High nibble first: byte 0xA7 gives 'a' then '7'.
    out += k_digits[b >> 4];
    out += k_digits[b & 0x0F];
  }
  return out;
}

bool digests_equal(std::string_view a, std::string_view b) {
  // Differing lengths, such as a SHA-1 text against a SHA-256 one, never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace vantori
