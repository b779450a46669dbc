/*
 * Converts a decoded 4:2:0 picture into a packed RGBA image through one of three row loops: a
 * scalar loop for any size, an SSE2 loop, and an AVX2 loop that is compiled for that instruction
 * set on its own and chosen at run time through a cached processor check. conversion_path_usable
 * decides whether a requested loop may run for this build, processor and picture, and i420_to_rgba
 * falls back to the scalar loop otherwise. Both vector loops take eight pixels per step and share
 * the chroma loader and the RGBA packer.
 */
#include "video/i420_to_rgba.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined for every x86 build whatever the compiler flags; the AVX2 functions carry their own
// target attribute and are reached only after cpu_has_avx2 has confirmed the instructions.
#define VANTORI_I420_AVX2 1
#endif

// Every path does the same single-precision multiplies, adds and subtracts in the same order
// (no fused multiply-adds), so the vector paths give the plain path's bytes.

namespace vantori {

namespace {

// Limited-range factors: luma is stretched from 16..235 to 0..255 (255 / 219 is about 1.1644), and
// the chroma weights apply to Cb and Cr after 128 is subtracted.
constexpr float k_luma = 1.1643835f;
constexpr float k_red_v = 1.5960267f;
constexpr float k_green_u = 0.39176223f;
constexpr float k_green_v = 0.81296754f;
constexpr float k_blue_u = 2.0172319f;

// Row y of the picture's planes and of the RGBA output.
struct Rows {
  const std::uint8_t* luma;
  const std::uint8_t* cb;
  const std::uint8_t* cr;
  std::uint8_t* dst;
};

// Each chroma row serves two luma rows, and output rows are packed at width * 4 bytes. For y = 5
// this gives luma row 5, chroma row 2 and a destination offset of 5 * width * 4; the size_t casts
// keep these products from wrapping in 32 bits.
inline Rows rows_at(const I420Picture& p, std::uint32_t y, std::uint8_t* out) {
  return {p.y + std::size_t(y) * p.y_stride, p.u + std::size_t(y / 2) * p.uv_stride,
          p.v + std::size_t(y / 2) * p.uv_stride, out + std::size_t(y) * p.width * 4};
}

// Clamps first and then truncates toward zero, so 254.9 gives 254 and -3.2 gives 0.
inline std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::min(std::max(value, 0.0f), 255.0f));
}

// Works for any width, odd ones included, because x / 2 picks the chroma sample shared by each
// pixel pair. Example: luma 126 with Cb = Cr = 128 gives yl = 1.1643835 * 110 ≈ 128.08, so R, G
// and B are all 128.
void convert_plain(const I420Picture& p, std::uint8_t* out) {
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const auto [luma, cb, cr, dst_row] = rows_at(p, y, out);
    std::uint8_t* dst = dst_row;
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const float yl = k_luma * (static_cast<float>(luma[x]) - 16.0f);
      const float u = static_cast<float>(cb[x / 2]) - 128.0f;
      const float v = static_cast<float>(cr[x / 2]) - 128.0f;
      dst[0] = to_byte(yl + k_red_v * v);
      // U is subtracted before V; the vector loops keep this order so their rounding gives the
      // same bytes.
      dst[1] = to_byte(yl - k_green_u * u - k_green_v * v);
      dst[2] = to_byte(yl + k_blue_u * u);
      dst[3] = 255;
      dst += 4;
    }
  }
}

#if defined(__SSE2__)
// Four chroma samples, each repeated for the two pixels that share it: eight bytes.
inline __m128i load_chroma_pairs(const std::uint8_t* p) {
  // memcpy reads the four chroma bytes at any alignment; unpacking the register with itself turns
  // bytes a b c d into a a b b c c d d.
  std::int32_t four;
  std::memcpy(&four, p, 4);
  const __m128i c = _mm_cvtsi32_si128(four);
  return _mm_unpacklo_epi8(c, c);
}

// Eight 32-bit channel values per colour (already in 0..255) to eight RGBA pixels.
inline void store_rgba(__m128i r_lo, __m128i r_hi, __m128i g_lo, __m128i g_hi, __m128i b_lo,
                       __m128i b_hi, std::uint8_t* dst) {
  // The signed saturating pack leaves values unchanged because they are already within 0..255. G
  // goes into the high byte of each 16-bit lane and alpha 0xFF into the high byte of B's lane, so
  // interleaving the lanes lays out R, G, B, A for each pixel in memory. The two 16-byte stores
  // write 8 pixels.
  const __m128i r = _mm_packs_epi32(r_lo, r_hi);
  const __m128i g = _mm_packs_epi32(g_lo, g_hi);
  const __m128i b = _mm_packs_epi32(b_lo, b_hi);
  const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
  const __m128i ba = _mm_or_si128(b, _mm_set1_epi16(static_cast<short>(0xFF00)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(rg, ba));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi16(rg, ba));
}

struct Rgb4 {
  __m128i r, g, b;
};

// Same formula and operation order as the scalar loop; the truncating conversion after the clamp
// matches to_byte's cast.
inline Rgb4 convert4_sse2(__m128 luma, __m128 cb, __m128 cr) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(255.0f);
  const __m128 yl = _mm_mul_ps(_mm_set1_ps(k_luma), _mm_sub_ps(luma, _mm_set1_ps(16.0f)));
  const __m128 u = _mm_sub_ps(cb, _mm_set1_ps(128.0f));
  const __m128 v = _mm_sub_ps(cr, _mm_set1_ps(128.0f));
  const __m128 r = _mm_add_ps(yl, _mm_mul_ps(_mm_set1_ps(k_red_v), v));
  const __m128 g = _mm_sub_ps(_mm_sub_ps(yl, _mm_mul_ps(_mm_set1_ps(k_green_u), u)),
                              _mm_mul_ps(_mm_set1_ps(k_green_v), v));
  const __m128 b = _mm_add_ps(yl, _mm_mul_ps(_mm_set1_ps(k_blue_u), u));
  auto cut = [&](__m128 c) { return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(c, zero), top)); };
  return {cut(r), cut(g), cut(b)};
}

// Each step reads 8 luma bytes and 4 chroma bytes per plane, widens them to 16 bits and splits
// them into two groups of four floats. The caller's multiple-of-8 width keeps every read and write
// inside the row.
void convert_sse2(const I420Picture& p, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  auto lo = [&](__m128i w) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)); };
  auto hi = [&](__m128i w) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)); };
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const auto [luma, cb, cr, dst_row] = rows_at(p, y, out);
    std::uint8_t* dst = dst_row;
    for (std::uint32_t x = 0; x < p.width; x += 8, dst += 32) {
      const __m128i l =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero);
      const __m128i u = _mm_unpacklo_epi8(load_chroma_pairs(cb + x / 2), zero);
      const __m128i v = _mm_unpacklo_epi8(load_chroma_pairs(cr + x / 2), zero);
      const Rgb4 a = convert4_sse2(lo(l), lo(u), lo(v));
      const Rgb4 b = convert4_sse2(hi(l), hi(u), hi(v));
      store_rgba(a.r, b.r, a.g, b.g, a.b, b.b, dst);
    }
  }
}
#endif

#if defined(VANTORI_I420_AVX2)
// Zero-extends the low 8 bytes to 32-bit integers and then to floats; only the low 8 bytes of
// load_chroma_pairs are used.
__attribute__((target("avx2"))) inline __m256 widen8_avx2(__m128i bytes) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

__attribute__((target("avx2"))) inline __m256i cut8_avx2(__m256 c) {
  return _mm256_cvttps_epi32(
      _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// One 256-bit register holds all eight pixels. Its low and high 128-bit halves hold pixels 0–3 and
// 4–7, which matches the lo and hi arguments of store_rgba.
__attribute__((target("avx2"))) void convert_avx2(const I420Picture& p, std::uint8_t* out) {
  const __m256 k16 = _mm256_set1_ps(16.0f);
  const __m256 k128 = _mm256_set1_ps(128.0f);
  const __m256 luma_k = _mm256_set1_ps(k_luma);
  const __m256 red_v = _mm256_set1_ps(k_red_v);
  const __m256 green_u = _mm256_set1_ps(k_green_u);
  const __m256 green_v = _mm256_set1_ps(k_green_v);
  const __m256 blue_u = _mm256_set1_ps(k_blue_u);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const auto [luma, cb, cr, dst_row] = rows_at(p, y, out);
    std::uint8_t* dst = dst_row;
    for (std::uint32_t x = 0; x < p.width; x += 8, dst += 32) {
      const __m256 l = widen8_avx2(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)));
      const __m256 u = _mm256_sub_ps(widen8_avx2(load_chroma_pairs(cb + x / 2)), k128);
      const __m256 v = _mm256_sub_ps(widen8_avx2(load_chroma_pairs(cr + x / 2)), k128);
      const __m256 yl = _mm256_mul_ps(luma_k, _mm256_sub_ps(l, k16));
      const __m256i r = cut8_avx2(_mm256_add_ps(yl, _mm256_mul_ps(red_v, v)));
      const __m256i g = cut8_avx2(
          _mm256_sub_ps(_mm256_sub_ps(yl, _mm256_mul_ps(green_u, u)), _mm256_mul_ps(green_v, v)));
      const __m256i b = cut8_avx2(_mm256_add_ps(yl, _mm256_mul_ps(blue_u, u)));
      store_rgba(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1),
                 _mm256_castsi256_si128(g), _mm256_extracti128_si256(g, 1),
                 _mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1), dst);
    }
  }
}
#endif

bool cpu_has_avx2() {
#if defined(VANTORI_I420_AVX2)
  // The function-local static runs the processor query once, and the language makes its
  // initialisation thread-safe.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace

// Example: 1920 by 1080 fits the vector loops, but a width of 1366 (1366 % 8 = 6) leaves only the
// scalar loop. AVX2 also needs SSE2 at build time, because its loop uses the SSE2 loader and
// packer.
bool conversion_path_usable(ConversionPath path, const I420Picture& picture) {
  const bool fits = picture.width % 8 == 0 && picture.height >= 2;
  switch (path) {
    case ConversionPath::plain:
      return true;
    case ConversionPath::sse2:
#if defined(__SSE2__)
      return fits;
#else
      return false;
#endif
    case ConversionPath::avx2:
#if defined(__SSE2__)
      return fits && cpu_has_avx2();
#else
      return false;
#endif
  }
  // Reached only when path holds none of the three enumerators; false then sends i420_to_rgba to
  // the scalar loop.
  return false;
}

// Tries the widest loop first; the scalar loop is the last resort.
ConversionPath fastest_conversion_path(const I420Picture& picture) {
  for (ConversionPath path : {ConversionPath::avx2, ConversionPath::sse2}) {
    if (conversion_path_usable(path, picture)) return path;
  }
  return ConversionPath::plain;
}

RgbaImage i420_to_rgba(const I420Picture& picture, ConversionPath path) {
  RgbaImage image{picture.width, picture.height, {}};
  // The buffer is zero-filled at width * height * 4 bytes; for an empty picture it stays empty and
  // no loop runs.
  image.pixels.resize(std::size_t(picture.width) * picture.height * 4);
  if (!conversion_path_usable(path, picture)) path = ConversionPath::plain;
  switch (path) {
#if defined(VANTORI_I420_AVX2) && defined(__SSE2__)
    case ConversionPath::avx2:
      convert_avx2(picture, image.pixels.data());
      break;
#endif
#if defined(__SSE2__)
    case ConversionPath::sse2:
      convert_sse2(picture, image.pixels.data());
      break;
#endif
    // Also catches a vector case whose loop is not compiled into this build.
    default:
      convert_plain(picture, image.pixels.data());
      break;
  }
  return image;
}

RgbaImage i420_to_rgba(const I420Picture& picture) {
  return i420_to_rgba(picture, fastest_conversion_path(picture));
}

}  // namespace vantori
