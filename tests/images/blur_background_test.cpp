/*
 * Tests blur_background, which shrinks an RGBA image to a quarter of each side and blurs it. The
 * output is compared with a slow reference written straight from the rules: triangle-weighted
 * downscaling, vertical first into floats, then horizontal with rounding, followed by three passes
 * of a 7-wide box blur in each direction with edge pixels repeated. Other tests pin the output
 * size, empty output for tiny inputs, preservation of a uniform colour, and an unchanged argument.
 */
#include "images/blur_background.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vantori {
namespace {

// Every byte, alpha included, is random and fixed by the seed, so a failure can be reproduced.
RgbaImage random_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  return img;
}

// Repeats one RGBA colour w*h times; the pixel vector stays empty when either side is 0.
RgbaImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
  RgbaImage img{w, h, {}};
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
    img.pixels.insert(img.pixels.end(), c.begin(), c.end());
  return img;
}

// Slow reference, written straight from the rules: triangle weights per output index,
// a float image after the vertical step, direct window sums for the box steps.
std::vector<float> weights_for(std::uint32_t in, std::uint32_t out, std::uint32_t o,
                               std::int64_t& first) {
  // Worked case for in 8, out 2, o 0: ratio 4, support 4, centre 2, first clamps -2 to 0, end is
  // 6, x = (i - 1.5) / 4 gives weights 0.625, 0.875, 0.875, 0.625, 0.375, 0.125, summing to 3.5,
  // and each is then divided by that sum.
  float ratio = float(in) / float(out);
  // Support never drops below one source pixel, even if a side were enlarged.
  float support = ratio < 1.0f ? 1.0f : ratio;
  float centre = (float(o) + 0.5f) * ratio;
  first = std::int64_t(std::floor(centre - support));
  if (first < 0) first = 0;
  if (first > std::int64_t(in) - 1) first = std::int64_t(in) - 1;
  std::int64_t end = std::int64_t(std::ceil(centre + support));
  // At least one source index is always taken, and the range is clamped to the image.
  if (end < first + 1) end = first + 1;
  if (end > std::int64_t(in)) end = std::int64_t(in);
  std::vector<float> ws;
  float sum = 0.0f;
  for (std::int64_t i = first; i < end; ++i) {
    float x = (float(i) - (centre - 0.5f)) / support;
    float w = 1.0f - std::fabs(x);
    if (w < 0.0f) w = 0.0f;
    ws.push_back(w);
    sum += w;
  }
  for (auto& w : ws) w = w / sum;
  return ws;
}

RgbaImage reference_blur(const RgbaImage& src) {
  // Output sides are the input sides divided by 4, rounded down; with either one at 0 the result
  // keeps those sizes but has no pixels.
  std::uint32_t W = src.width / 4, H = src.height / 4;
  RgbaImage out{W, H, {}};
  if (W == 0 || H == 0) return out;
  // Intermediate image has the full source width but only H rows, kept in float so that rounding
  // happens once, after the horizontal step.
  std::vector<float> mid(std::size_t(src.width) * H * 4);
  for (std::uint32_t y = 0; y < H; ++y) {
    std::int64_t first;
    auto ws = weights_for(src.height, H, y, first);
    for (std::uint32_t x = 0; x < src.width; ++x)
      for (int c = 0; c < 4; ++c) {
        float t = 0.0f;
        for (std::size_t i = 0; i < ws.size(); ++i)
          t += float(src.pixels[((first + i) * src.width + x) * 4 + c]) * ws[i];
        mid[(std::size_t(y) * src.width + x) * 4 + c] = t;
      }
  }
  std::vector<int> img(std::size_t(W) * H * 4);
  for (std::uint32_t x = 0; x < W; ++x) {
    std::int64_t first;
    auto ws = weights_for(src.width, W, x, first);
    for (std::uint32_t y = 0; y < H; ++y)
      for (int c = 0; c < 4; ++c) {
        float t = 0.0f;
        for (std::size_t i = 0; i < ws.size(); ++i)
          t += mid[(std::size_t(y) * src.width + first + i) * 4 + c] * ws[i];
        // Clamped to 0..255 and rounded to an int before the box passes, which then work on
        // integers.
        t = std::min(255.0f, std::max(0.0f, t));
        img[(std::size_t(y) * W + x) * 4 + c] = int(std::round(t));
      }
  }
  // Reads a pixel with its coordinates clamped, so the box window repeats the edge pixel beyond
  // the border.
  auto at = [&](const std::vector<int>& v, std::int64_t x, std::int64_t y, int c) {
    x = std::clamp<std::int64_t>(x, 0, W - 1);
    y = std::clamp<std::int64_t>(y, 0, H - 1);
    return v[(std::size_t(y) * W + x) * 4 + c];
  };
  // Three rounds of horizontal then vertical; each pass reads only the previous pass's result,
  // never its own partial output.
  for (int pass = 0; pass < 3; ++pass) {
    for (bool vertical : {false, true}) {
      std::vector<int> next(img.size());
      for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
          for (int c = 0; c < 4; ++c) {
            int s = 0;
            for (int d = -3; d <= 3; ++d)
              s += vertical ? at(img, x, std::int64_t(y) + d, c)
                            : at(img, std::int64_t(x) + d, y, c);
            // Sum of 7 values divided by 7 and rounded half away from zero, e.g. a sum of 24 gives
            // 3.43, which rounds to 3.
            next[(std::size_t(y) * W + x) * 4 + c] = int(std::lround(s / 7.0));
          }
      img = std::move(next);
    }
  }
  out.pixels.assign(img.begin(), img.end());
  return out;
}

TEST(BlurBackground, GivesAQuarterOfEachSideRoundedDown) {
  struct Case {
    std::uint32_t w, h, W, H;
  };
  // 1282/4 rounds down to 320 and 721/4 to 180; 7 by 9 gives 1 by 2.
  for (auto c : {Case{960, 600, 240, 150}, Case{1282, 721, 320, 180}, Case{7, 9, 1, 2}}) {
    auto out = blur_background(filled(c.w, c.h, {1, 2, 3, 4}));
    EXPECT_EQ(out.width, c.W);
    EXPECT_EQ(out.height, c.H);
    EXPECT_EQ(out.pixels.size(), std::size_t(c.W) * c.H * 4);
  }
}

TEST(BlurBackground, TinyPicturesGiveNoPixels) {
  struct Case {
    std::uint32_t w, h;
  };
  // Either side below 4 gives no pixels, even when the other side is large.
  for (auto c : {Case{3, 100}, Case{0, 0}, Case{0, 50}, Case{100, 3}, Case{3, 3}}) {
    auto out = blur_background(filled(c.w, c.h, {9, 9, 9, 9}));
    EXPECT_EQ(out.width, c.w / 4);
    EXPECT_EQ(out.height, c.h / 4);
    EXPECT_TRUE(out.pixels.empty()) << c.w << "x" << c.h;
  }
}

TEST(BlurBackground, OneColourStaysIncludingAlpha) {
  for (std::array<std::uint8_t, 4> colour :
       {std::array<std::uint8_t, 4>{10, 200, 77, 130}, {255, 255, 255, 255}, {0, 0, 0, 0}}) {
    // 37 by 53 shrinks to 9 by 13; weights sum to 1 and box means of equal values are equal, so
    // each byte keeps its colour.
    auto out = blur_background(filled(37, 53, colour));
    ASSERT_EQ(out.pixels.size(), 9u * 13u * 4u);
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
      ASSERT_EQ(out.pixels[i], colour[i % 4]) << "byte " << i;
  }
}

TEST(BlurBackground, FourByFourIsTheTriangleWeightedMean) {
  // Centre 2.0, support 4: source rows 0..3 weigh 0.625, 0.875, 0.875, 0.625 in each direction.
  const double w[4] = {5.0 / 24, 7.0 / 24, 7.0 / 24, 5.0 / 24};
  // The output is 1 by 1, so every box pass clamps to that same pixel and leaves it as is; only
  // the weighted mean and one rounding remain, hence the 0.5 slack.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    auto src = random_image(4, 4, seed);
    auto out = blur_background(src);
    ASSERT_EQ(out.pixels.size(), 4u);
    for (int c = 0; c < 4; ++c) {
      double mean = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) mean += w[y] * w[x] * src.pixels[(y * 4 + x) * 4 + c];
      EXPECT_LE(std::fabs(out.pixels[c] - mean), 0.5 + 1e-3) << "seed " << seed << " channel " << c;
    }
  }
}

TEST(BlurBackground, MatchesTheSlowReferenceByteForByte) {
  struct Case {
    std::uint32_t w, h;
  };
  std::uint32_t seed = 7;
  // Sizes include non-multiples of 4, narrow and tall shapes and a large image. The seed is
  // incremented before use, so the first case uses 8.
  for (auto c : {Case{4, 4}, Case{8, 4}, Case{4, 29}, Case{17, 9}, Case{64, 48}, Case{33, 200},
                 Case{129, 67}, Case{1282, 721}}) {
    auto src = random_image(c.w, c.h, ++seed);
    auto expected = reference_blur(src);
    auto actual = blur_background(src);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.pixels, expected.pixels) << c.w << "x" << c.h;
  }
}

TEST(BlurBackground, SmoothPicturesMatchTheReferenceToo) {
  // Gradients hit rounding boundaries that random noise rarely does.
  RgbaImage src{300, 170, {}};
  for (std::uint32_t y = 0; y < src.height; ++y)
    for (std::uint32_t x = 0; x < src.width; ++x)
      for (int c = 0; c < 4; ++c)
        src.pixels.push_back(static_cast<std::uint8_t>((x * (c + 1) + y * (3 - c)) / 2));
  EXPECT_EQ(blur_background(src).pixels, reference_blur(src).pixels);
}

TEST(BlurBackground, LeavesItsArgumentUnchanged) {
  auto src = random_image(40, 40, 99);
  auto copy = src;
  (void)blur_background(src);
  EXPECT_EQ(src.pixels, copy.pixels);
}

}  // namespace
}  // namespace vantori
