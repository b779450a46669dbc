/*
 * Shrinks an RGBA picture to a quarter of each side and blurs it. resample_vertical turns the byte
 * rows into float rows of the new height, and resample_horizontal brings those to the new width
 * and back to bytes. Three rounds of box_horizontal and box_vertical then pass the picture between
 * two byte buffers. Both resamplers take their weights from triangle_taps, and each of the four
 * stages pairs an SSE2 path (AVX2 too, chosen at run time, for the vertical one) with a scalar
 * loop for whatever the vector blocks leave.
 */
#include "images/blur_background.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Every float operation below is a plain IEEE single add, multiply or divide, done in the same
// order in the vector and the scalar paths, so both give identical bytes.

namespace vantori {

namespace {

// The source range and normalised triangle weights of one output row or column.
struct Taps {
  // Index of the first source row or column used; weights[k] applies to index first + k.
  std::uint32_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> triangle_taps(std::uint32_t in_size, std::uint32_t out_size) {
  const float ratio = static_cast<float>(in_size) / static_cast<float>(out_size);
  // Shrinking widens the triangle to reach ratio source pixels on each side; below a ratio of one
  // it stays one pixel wide.
  const float support = std::max(1.0f, ratio);
  std::vector<Taps> all(out_size);
  for (std::uint32_t o = 0; o < out_size; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * ratio;
    const auto last = static_cast<std::int64_t>(in_size) - 1;
    // first and end are clamped so the range always holds at least one real index; where the
    // triangle hangs over an edge those taps are left out, not repeated, and the normalisation
    // below makes up for them.
    const std::int64_t first =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - support)), 0, last);
    const std::int64_t end = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::ceil(centre + support)), first + 1, last + 1);
    // Source pixel i is centred at i + 0.5, so distances are taken from centre - 0.5. With in 16
    // and out 4, output 1 has centre 6 and mid 5.5, and taps 2 to 9 weigh 0.125, 0.375, 0.625,
    // 0.875, 0.875, 0.625, 0.375, 0.125, a sum of 4.
    const float mid = centre - 0.5f;
    Taps& taps = all[o];
    taps.first = static_cast<std::uint32_t>(first);
    float sum = 0.0f;
    for (std::int64_t i = first; i < end; ++i) {
      const float w = std::max(0.0f, 1.0f - std::fabs((static_cast<float>(i) - mid) / support));
      taps.weights.push_back(w);
      sum += w;
    }
    // Dividing by the sum makes the kept weights add up to one, including the shortened ranges at
    // the edges.
    for (float& w : taps.weights) w /= sum;
    // A zero weight adds +0 to a non-negative sum, which changes nothing: drop those at the ends.
    while (taps.weights.size() > 1 && taps.weights.back() == 0.0f) taps.weights.pop_back();
    while (taps.weights.size() > 1 && taps.weights.front() == 0.0f) {
      taps.weights.erase(taps.weights.begin());
      ++taps.first;
    }
  }
  return all;
}

#if defined(__x86_64__) || defined(__i386__)
#define VANTORI_BLUR_AVX2 1
__attribute__((target("avx2"))) inline __m256 load8_avx2(const std::uint8_t* p) {
  return _mm256_cvtepi32_ps(
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// The same sums as the SSE2 block below, eight floats per instruction; no FMA, so the bytes match.
__attribute__((target("avx2"))) std::size_t vertical_block_avx2(const std::uint8_t* base,
                                                                std::size_t n, std::size_t stride,
                                                                const std::vector<float>& weights,
                                                                float* row) {
  std::size_t j = 0;
  for (; j + 32 <= n; j += 32) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    const std::uint8_t* s = base + j;
    for (std::size_t k = 0; k < weights.size(); ++k, s += stride) {
      const __m256 wk = _mm256_set1_ps(weights[k]);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(load8_avx2(s + 0), wk));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(load8_avx2(s + 8), wk));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(load8_avx2(s + 16), wk));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(load8_avx2(s + 24), wk));
    }
    _mm256_storeu_ps(row + j, a0);
    _mm256_storeu_ps(row + j + 8, a1);
    _mm256_storeu_ps(row + j + 16, a2);
    _mm256_storeu_ps(row + j + 24, a3);
  }
  return j;
}
#endif

// Resamples the rows: w by h bytes to w by H floats.
void resample_vertical(const RgbaImage& src, std::uint32_t out_h, std::vector<float>& out) {
  // n is the byte length of one RGBA row; output row y is the weighted sum of source rows t.first
  // onward, byte by byte.
  const std::size_t n = std::size_t(src.width) * 4;
  const auto taps = triangle_taps(src.height, out_h);
  out.assign(n * out_h, 0.0f);
  const std::uint8_t* pixels = src.pixels.data();
#if defined(__SSE2__)
  std::vector<__m128> weights;
#endif
#if defined(VANTORI_BLUR_AVX2)
  // Checked once, on the first call; without AVX2 the SSE2 block starts from j = 0.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
#endif
  for (std::uint32_t y = 0; y < out_h; ++y) {
    const Taps& t = taps[y];
    float* row = out.data() + n * y;
    std::size_t j = 0;
#if defined(VANTORI_BLUR_AVX2)
    // Covers every whole 32-byte block and returns the first byte it did not cover, so the SSE2
    // loop finds no whole block left and the scalar loop finishes the row.
    if (has_avx2) j = vertical_block_avx2(pixels + std::size_t(t.first) * n, n, n, t.weights, row);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const std::size_t taps_n = t.weights.size();
    weights.resize(taps_n);
    for (std::size_t k = 0; k < taps_n; ++k) weights[k] = _mm_set1_ps(t.weights[k]);
    const std::uint8_t* base = pixels + std::size_t(t.first) * n;
    // 32 bytes per step: eight accumulators share each broadcast weight.
    for (; j + 32 <= n; j += 32) {
      __m128 a[8];
      for (auto& v : a) v = _mm_setzero_ps();
      const std::uint8_t* s = base + j;
      for (std::size_t k = 0; k < taps_n; ++k, s += n) {
        const __m128 wk = weights[k];
        for (int half = 0; half < 2; ++half) {
          // Each 16-byte half widens to 16-bit, then 32-bit lanes, so acc[0] to acc[3] hold bytes
          // 0-3, 4-7, 8-11 and 12-15 in order, matching the stores at row + j + 4q.
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * half));
          const __m128i lo = _mm_unpacklo_epi8(v, zero);
          const __m128i hi = _mm_unpackhi_epi8(v, zero);
          __m128* acc = a + 4 * half;
          acc[0] =
              _mm_add_ps(acc[0], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), wk));
          acc[1] =
              _mm_add_ps(acc[1], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), wk));
          acc[2] =
              _mm_add_ps(acc[2], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), wk));
          acc[3] =
              _mm_add_ps(acc[3], _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), wk));
        }
      }
      for (int q = 0; q < 8; ++q) _mm_storeu_ps(row + j + 4 * q, a[q]);
    }
#endif
    for (; j < n; ++j) {
      float acc = 0.0f;
      for (std::size_t k = 0; k < t.weights.size(); ++k)
        acc += static_cast<float>(pixels[(t.first + k) * n + j]) * t.weights[k];
      row[j] = acc;
    }
  }
}

// Resamples the columns of the w by H floats to W by H bytes, clamped and rounded half away from
// zero.
void resample_horizontal(const std::vector<float>& mid, std::uint32_t in_w, std::uint32_t out_w,
                         std::uint32_t h, std::vector<std::uint8_t>& out) {
  const auto taps = triangle_taps(in_w, out_w);
  out.assign(std::size_t(out_w) * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const float* row = mid.data() + std::size_t(in_w) * 4 * y;
    std::uint8_t* dst = out.data() + std::size_t(out_w) * 4 * y;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const Taps& t = taps[x];
#if defined(__SSE2__)
      // The four floats at row + 4 * index are one pixel's RGBA, so one vector accumulates all
      // channels of an output pixel.
      __m128 acc = _mm_setzero_ps();
      for (std::size_t k = 0; k < t.weights.size(); ++k)
        acc = _mm_add_ps(
            acc, _mm_mul_ps(_mm_loadu_ps(row + (t.first + k) * 4), _mm_set1_ps(t.weights[k])));
      acc = _mm_min_ps(_mm_max_ps(acc, _mm_setzero_ps()), _mm_set1_ps(255.0f));
      // Round half away from zero (values are >= 0): whole part, plus one when the exact
      // fraction is at least a half.
      const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(acc));
      const __m128 up =
          _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(acc, whole), _mm_set1_ps(0.5f)), _mm_set1_ps(1.0f));
      const __m128i r = _mm_cvttps_epi32(_mm_add_ps(whole, up));
      // The values are already within 0 to 255, so neither pack saturates; the four bytes land in
      // the low 32 bits in channel order.
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r, r), _mm_setzero_si128());
      const int packed = _mm_cvtsi128_si32(bytes);
      std::uint8_t* p = dst + std::size_t(x) * 4;
      p[0] = std::uint8_t(packed);
      p[1] = std::uint8_t(packed >> 8);
      p[2] = std::uint8_t(packed >> 16);
      p[3] = std::uint8_t(packed >> 24);
#else
      for (int c = 0; c < 4; ++c) {
        float acc = 0.0f;
        for (std::size_t k = 0; k < t.weights.size(); ++k)
          acc += row[(t.first + k) * 4 + c] * t.weights[k];
        dst[std::size_t(x) * 4 + c] =
            static_cast<std::uint8_t>(std::round(std::clamp(acc, 0.0f, 255.0f)));
      }
#endif
    }
  }
}

// Nearest integer of s / 7; exact for every s up to 7 * 255.
inline std::uint32_t div7(std::uint32_t s) {
  // 9363 / 65536 is just above 1/7, and adding 3 turns the floor into the nearest value because s
  // / 7 never ends in exactly a half: s = 10 gives 1 and s = 11 gives 2, matching 1.43 and 1.57.
  return ((s + 3) * 9363) >> 16;
}

// One horizontal box step of radius 3 with repeated edge pixels, all four channels together.
void box_horizontal(const std::uint8_t* in, std::uint8_t* out, std::uint32_t w, std::uint32_t h) {
  // Output x averages pixels x - 3 to x + 3 with indices clamped to 0 and last; a row one pixel
  // wide repeats that pixel.
  const std::uint32_t last = w - 1;
  const std::size_t stride = std::size_t(w) * 4;
  std::uint32_t y = 0;
#if defined(__SSE2__)
  // Two rows at once: eight 16-bit lanes hold both rows' four channel sums.
  const __m128i zero = _mm_setzero_si128();
  // Lanes hold window sums of at most 7 * 255 = 1785, so 16 bits suffice, and 9363 fits the signed
  // short the broadcast takes.
  const __m128i three = _mm_set1_epi16(3);
  const __m128i magic = _mm_set1_epi16(static_cast<short>(9363));
  // With an odd h the last row is left to the scalar loop.
  for (; y + 1 < h; y += 2) {
    const std::uint8_t* r0 = in + stride * y;
    const std::uint8_t* r1 = r0 + stride;
    std::uint8_t* d0 = out + stride * y;
    std::uint8_t* d1 = d0 + stride;
    auto pixel_pair = [&](std::uint32_t x) {
      std::int32_t a, b;
      std::memcpy(&a, r0 + std::size_t(x) * 4, 4);
      std::memcpy(&b, r1 + std::size_t(x) * 4, 4);
      return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                               zero);
    };
    // The window of x = 0 reaches back to -3, which clamps to pixel 0, so pixel 0 counts four
    // times (the shift by two) beside pixels 1 to 3.
    __m128i sum = _mm_slli_epi16(pixel_pair(0), 2);
    for (std::uint32_t i = 1; i <= 3; ++i) sum = _mm_add_epi16(sum, pixel_pair(std::min(i, last)));
    for (std::uint32_t x = 0; x < w; ++x) {
      // mulhi gives ((s + 3) * 9363) >> 16 directly.
      const __m128i q = _mm_packus_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, three), magic), zero);
      const std::int32_t p0 = _mm_cvtsi128_si32(q), p1 = _mm_cvtsi128_si32(_mm_srli_si128(q, 4));
      std::memcpy(d0 + std::size_t(x) * 4, &p0, 4);
      std::memcpy(d1 + std::size_t(x) * 4, &p1, 4);
      // Slides the window: x + 4 enters and x - 3 leaves, each clamped to the row, so the next
      // output sees x - 2 to x + 4.
      sum = _mm_sub_epi16(_mm_add_epi16(sum, pixel_pair(std::min(x + 4, last))),
                          pixel_pair(x >= 3 ? x - 3 : 0));
    }
  }
#endif
  for (; y < h; ++y) {
    const std::uint8_t* row = in + stride * y;
    std::uint8_t* dst = out + stride * y;
    std::uint32_t sum[4];
    for (int c = 0; c < 4; ++c) {
      sum[c] = 4u * row[c];
      for (std::uint32_t i = 1; i <= 3; ++i) sum[c] += row[std::min(i, last) * 4 + c];
    }
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* enter = row + std::size_t(std::min(x + 4, last)) * 4;
      const std::uint8_t* leave = row + std::size_t(x >= 3 ? x - 3 : 0) * 4;
      for (int c = 0; c < 4; ++c) {
        dst[std::size_t(x) * 4 + c] = static_cast<std::uint8_t>(div7(sum[c]));
        sum[c] = sum[c] + enter[c] - leave[c];
      }
    }
  }
}

// One vertical box step, all columns of a row together.
void box_vertical(const std::uint8_t* in, std::uint8_t* out, std::uint32_t w, std::uint32_t h,
                  std::vector<std::uint16_t>& sums) {
  const std::size_t n = std::size_t(w) * 4;
  const std::uint32_t last = h - 1;
  auto row = [&](std::uint32_t y) { return in + n * y; };
  // One running column sum per byte of the row; the caller keeps the vector across passes, so its
  // storage is reused.
  sums.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    // Window for y = 0: row 0 four times plus rows 1 to 3, clamped to last when h is under 4.
    std::uint32_t s = 4u * row(0)[j];
    for (std::uint32_t i = 1; i <= 3; ++i) s += row(std::min(i, last))[j];
    sums[j] = static_cast<std::uint16_t>(s);
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* enter = row(std::min(y + 4, last));
    const std::uint8_t* leave = row(y >= 3 ? y - 3 : 0);
    std::uint8_t* dst = out + n * y;
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i three = _mm_set1_epi16(3);
    const __m128i magic = _mm_set1_epi16(static_cast<short>(9363));
    // Eight bytes per step: their eight 16-bit sums are read, turned into output bytes, then moved
    // on to the next row's window in place.
    for (; j + 8 <= n; j += 8) {
      auto* sp = reinterpret_cast<__m128i*>(sums.data() + j);
      __m128i s = _mm_loadu_si128(sp);
      // mulhi gives ((s + 3) * 9363) >> 16 directly.
      const __m128i q = _mm_mulhi_epu16(_mm_add_epi16(s, three), magic);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(q, zero));
      const __m128i e =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(enter + j)), zero);
      const __m128i l =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leave + j)), zero);
      _mm_storeu_si128(sp, _mm_sub_epi16(_mm_add_epi16(s, e), l));
    }
#endif
    for (; j < n; ++j) {
      dst[j] = static_cast<std::uint8_t>(div7(sums[j]));
      // The updated sum is the window of y + 1: row y + 4 enters and row y - 3 leaves, both
      // clamped.
      sums[j] = static_cast<std::uint16_t>(sums[j] + enter[j] - leave[j]);
    }
  }
}

}  // namespace

RgbaImage blur_background(const RgbaImage& source) {
  // Each side is divided by 4 with truncation: 1919 by 1080 becomes 479 by 270.
  RgbaImage out{source.width / 4, source.height / 4, {}};
  if (out.width == 0 || out.height == 0) return out;

  std::vector<float> mid;
  // Vertical first, so the float buffer has the new height but the full width; the horizontal step
  // then narrows it and rounds back to bytes.
  resample_vertical(source, out.height, mid);
  std::vector<std::uint8_t> a;
  resample_horizontal(mid, source.width, out.width, out.height, a);

  std::vector<std::uint8_t> b(a.size());
  std::vector<std::uint16_t> sums;
  // Each pass blurs a into b horizontally and b back into a vertically, so after the third the
  // result is in a, ready to be moved out.
  for (int pass = 0; pass < 3; ++pass) {
    box_horizontal(a.data(), b.data(), out.width, out.height);
    box_vertical(b.data(), a.data(), out.width, out.height, sums);
  }
  out.pixels = std::move(a);
  return out;
}

}  // namespace vantori
