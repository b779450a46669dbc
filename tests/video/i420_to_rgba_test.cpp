// The BT.601 limited-range conversion: exact colours through every path, the paths against each
// other, and plane addressing with strides and odd sizes.
#include "video/i420_to_rgba.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vantori {
namespace {

// Planes of one picture with room for row padding.
struct Planes {
  // Strides are counted in bytes per row; padding bytes past the width lie inside the plane
  // vectors.
  std::uint32_t width, height, y_stride, uv_stride;
  std::vector<std::uint8_t> y, u, v;

  // Chroma width and row count round up; for example, 13x5 with pads 5 and 3 gives y_stride 18,
  // uv_stride 10 and chroma planes of 10 × 3 = 30 bytes.
  Planes(std::uint32_t w, std::uint32_t h, std::uint32_t y_pad = 0, std::uint32_t uv_pad = 0)
      : width(w),
        height(h),
        y_stride(w + y_pad),
        uv_stride((w + 1) / 2 + uv_pad),
        y(std::size_t(y_stride) * h),
        u(std::size_t(uv_stride) * ((h + 1) / 2)),
        v(u.size()) {}

  // The picture points into this object's vectors, so the Planes must outlive every use of it.
  I420Picture picture() const {
    return {y.data(), u.data(), v.data(), y_stride, uv_stride, width, height};
  }
};

// No padding, so every byte of each plane, edges included, has the same value.
Planes filled(std::uint32_t w, std::uint32_t h, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  Planes p(w, h);
  std::fill(p.y.begin(), p.y.end(), y);
  std::fill(p.u.begin(), p.u.end(), u);
  std::fill(p.v.begin(), p.v.end(), v);
  return p;
}

// Seeded, so each seed gives the same planes on every run; the padding bytes are random too, so
// reading padding would change pixels.
Planes random_planes(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  Planes p(w, h, 5, 3);
  std::mt19937 rng(seed);
  for (auto* plane : {&p.y, &p.u, &p.v})
    for (auto& b : *plane) b = static_cast<std::uint8_t>(rng());
  return p;
}

// Returns "?" for a value outside the three named paths.
const char* name_of(ConversionPath path) {
  switch (path) {
    case ConversionPath::plain:
      return "plain";
    case ConversionPath::sse2:
      return "sse2";
    case ConversionPath::avx2:
      return "avx2";
  }
  return "?";
}

// The vector paths this machine runs, for a picture they accept.
std::vector<ConversionPath> vector_paths() {
  // 16x2 is a width that is a multiple of 8 with at least two rows, which the size test below
  // accepts for the vector paths.
  const Planes probe(16, 2);
  std::vector<ConversionPath> paths;
  for (ConversionPath path : {ConversionPath::sse2, ConversionPath::avx2})
    if (conversion_path_usable(path, probe.picture())) paths.push_back(path);
  return paths;
}

struct ColourCase {
  std::string name;
  std::uint8_t y, u, v;
  std::array<std::uint8_t, 3> rgb;
};

// Limited range maps Y 16 to 0 and Y 235 to 255; mid grey is 1.1643835 × (126 − 16) ≈ 128.08,
// truncated to 128.
const std::vector<ColourCase> k_colours = {
    {"black", 16, 128, 128, {0, 0, 0}},
    {"white", 235, 128, 128, {255, 255, 255}},
    {"Y = 0 clamps to 0, no wrap", 0, 128, 128, {0, 0, 0}},
    {"Y = 255 clamps to 255", 255, 128, 128, {255, 255, 255}},
    // R is 254.44 and is cut, not rounded; G and B fall slightly below 0.
    {"BT.601 red", 81, 90, 240, {254, 0, 0}},
    {"mid grey", 126, 128, 128, {128, 128, 128}},
};

void expect_every_pixel(const RgbaImage& image, const ColourCase& c, const std::string& where) {
  // ASSERT stops at the first wrong pixel so one bad colour does not flood the output; alpha must
  // be 255 everywhere.
  ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * image.height * 4) << where;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const std::array<std::uint8_t, 4> got = {image.pixels[i], image.pixels[i + 1],
                                             image.pixels[i + 2], image.pixels[i + 3]};
    const std::array<std::uint8_t, 4> want = {c.rgb[0], c.rgb[1], c.rgb[2], 255};
    ASSERT_EQ(got, want) << c.name << " via " << where << " at pixel " << i / 4;
  }
}

TEST(I420ToRgba, ColoursThroughEveryPath) {
  const auto paths = vector_paths();
  // Fails outright rather than skipping when neither SSE2 nor AVX2 is usable here.
  ASSERT_FALSE(paths.empty()) << "no vector path on this machine";
  for (const ColourCase& c : k_colours) {
    // A size the vector paths take, and odd sizes that only the plain path takes.
    const Planes even = filled(16, 2, c.y, c.u, c.v);
    expect_every_pixel(i420_to_rgba(even.picture(), ConversionPath::plain), c, "plain");
    for (ConversionPath path : paths)
      expect_every_pixel(i420_to_rgba(even.picture(), path), c, name_of(path));
    const Planes odd = filled(13, 3, c.y, c.u, c.v);
    expect_every_pixel(i420_to_rgba(odd.picture()), c, "plain, 13x3");
    const Planes one_row = filled(16, 1, c.y, c.u, c.v);
    expect_every_pixel(i420_to_rgba(one_row.picture()), c, "plain, one row");
  }
}

TEST(I420ToRgba, VectorPathsOnlyForWidthsOfEightAndTwoRows) {
  struct SizeCase {
    std::uint32_t w, h;
    bool vector;
  };
  // Usable needs a width that is a multiple of 8 and at least two rows: 24x3 passes, while 8x1,
  // 12x4, 7x2 and 0x0 do not, and fastest_conversion_path agrees in each case.
  for (const SizeCase& s : std::vector<SizeCase>{{1280, 720, true},
                                                 {8, 2, true},
                                                 {24, 3, true},
                                                 {8, 1, false},
                                                 {12, 4, false},
                                                 {7, 2, false},
                                                 {0, 0, false}}) {
    const Planes p(s.w, s.h);
    EXPECT_EQ(conversion_path_usable(ConversionPath::sse2, p.picture()), s.vector)
        << s.w << "x" << s.h;
    EXPECT_EQ(fastest_conversion_path(p.picture()) != ConversionPath::plain, s.vector)
        << s.w << "x" << s.h;
  }
}

TEST(I420ToRgba, VectorPathsMatchPlainPathOnRandomPlanes) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    // 72 is a multiple of 8, so every vector path on this machine accepts the picture.
    const Planes p =
        random_planes(72, 7, seed);  // odd height: the last chroma row is shared by one row
    const RgbaImage plain = i420_to_rgba(p.picture(), ConversionPath::plain);
    for (ConversionPath path : vector_paths()) {
      const RgbaImage fast = i420_to_rgba(p.picture(), path);
      ASSERT_EQ(fast.pixels.size(), plain.pixels.size());
      // The largest per-byte difference, alpha included; the vector paths may differ from plain by
      // rounding, at most 1.
      int worst = 0;
      for (std::size_t i = 0; i < plain.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(fast.pixels[i]) - int(plain.pixels[i])));
      EXPECT_LE(worst, 1) << name_of(path) << " seed " << seed;
    }
  }
}

// The plain path reads each pixel's own luma and the chroma of (x div 2, y div 2) through the
// strides: checked against the formula in double precision on random planes with padding.
TEST(I420ToRgba, PlainPathAddressesPlanesThroughStrides) {
  for (const auto& [w, h] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{13, 5}, {40, 4}}) {
    // 13x5 has an odd width and height, so the last chroma column and row each serve only one
    // pixel; 40x4 has even sizes.
    const Planes p = random_planes(w, h, w * 31 + h);
    const RgbaImage image = i420_to_rgba(p.picture(), ConversionPath::plain);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        // 1.1643835 is 255/219, which stretches the 16–235 luma range to 0–255.
        const double luma = 1.1643835 * (p.y[y * p.y_stride + x] - 16.0);
        const double u = p.u[(y / 2) * p.uv_stride + x / 2] - 128.0;
        const double v = p.v[(y / 2) * p.uv_stride + x / 2] - 128.0;
        const double want[3] = {luma + 1.5960267 * v, luma - 0.39176223 * u - 0.81296754 * v,
                                luma + 2.0172319 * u};
        const std::uint8_t* got = &image.pixels[(std::size_t(y) * w + x) * 4];
        for (int c = 0; c < 3; ++c) {
          const double clamped = std::clamp(want[c], 0.0, 255.0);
          // The formula is truncated after clamping, as the colour cases expect, with a tolerance
          // of 1 for fixed-point rounding.
          EXPECT_NEAR(got[c], std::trunc(clamped), 1.0) << x << "," << y << " channel " << c;
        }
        EXPECT_EQ(got[3], 255);
      }
    }
  }
}

}  // namespace
}  // namespace vantori
