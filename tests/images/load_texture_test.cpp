#include "images/load_texture.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/decode_image.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"

namespace vantori {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  auto* p = static_cast<std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// A w by h picture with `channels` samples per pixel, each a simple function of its position.
Bytes samples(int w, int h, int channels) {
  Bytes s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) s.push_back(std::uint8_t(x * 40 + y * 7 + c * 60));
  return s;
}

Bytes png(int w, int h, int channels) {
  Bytes out;
  auto px = samples(w, h, channels);
  EXPECT_TRUE(stbi_write_png_to_func(&append, &out, w, h, channels, px.data(), w * channels));
  return out;
}

Bytes jpeg(int w, int h, int channels) {
  Bytes out;
  auto px = samples(w, h, channels);
  EXPECT_TRUE(stbi_write_jpg_to_func(&append, &out, w, h, channels, px.data(), 95));
  return out;
}

Bytes tiff(int w, int h, int channels) {
  test::TempDir dir;
  auto path = (dir.path() / "p.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  if (channels == 4 || channels == 2) {
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  auto px = samples(w, h, channels);
  for (int y = 0; y < h; ++y) TIFFWriteScanline(t, px.data() + std::size_t(y) * w * channels, y, 0);
  TIFFClose(t);
  auto text = test::read_file(path);
  return Bytes(text.begin(), text.end());
}

TEST(DecodeImage, RecognisesEachFormatByContent) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool exact;  // lossless formats give the samples back unchanged
  };
  Case cases[] = {
      {"png rgba", png(5, 3, 4), true},
      {"png rgb", png(5, 3, 3), true},
      {"jpeg", jpeg(5, 3, 3), false},
      {"tiff rgb", tiff(5, 3, 3), true},
  };
  for (const auto& c : cases) {
    auto img = decode_image(c.bytes);
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->width, 5u) << c.name;
    EXPECT_EQ(img->height, 3u) << c.name;
    ASSERT_EQ(img->pixels.size(), 5u * 3u * 4u) << c.name;
    if (!c.exact) continue;
    const bool has_alpha = std::string(c.name).find("rgba") != std::string::npos;
    auto expected = samples(5, 3, has_alpha ? 4 : 3);
    for (int i = 0; i < 15; ++i)
      for (int ch = 0; ch < 4; ++ch) {
        int want = ch < 3      ? expected[i * (has_alpha ? 4 : 3) + ch]
                   : has_alpha ? expected[i * 4 + 3]
                               : 255;
        ASSERT_EQ(img->pixels[i * 4 + ch], want) << c.name << " pixel " << i << " channel " << ch;
      }
  }
}

TEST(DecodeImage, GreyPicturesBecomeOpaqueRgba) {
  for (const auto& bytes : {png(4, 2, 1), jpeg(4, 2, 1), tiff(4, 2, 1)}) {
    auto img = decode_image(bytes);
    ASSERT_TRUE(img);
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(img->pixels[i * 4 + 3], 255);
      EXPECT_EQ(img->pixels[i * 4 + 0], img->pixels[i * 4 + 1]);
      EXPECT_EQ(img->pixels[i * 4 + 1], img->pixels[i * 4 + 2]);
    }
  }
}

TEST(DecodeImage, TiffWithAlphaKeepsStraightAlpha) {
  auto img = decode_image(tiff(5, 3, 4));
  ASSERT_TRUE(img);
  auto expected = samples(5, 3, 4);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int alpha = expected[i / 4 * 4 + 3];
    // Going through libtiff's premultiplied samples costs at most a rounding step per 1/alpha.
    const int slack = (i % 4 == 3 || alpha == 0) ? 0 : 255 / alpha + 1;
    if (alpha == 0 && i % 4 != 3) continue;
    EXPECT_LE(std::abs(int(img->pixels[i]) - int(expected[i])), slack) << "byte " << i;
  }
}

TEST(DecodeImage, RefusesWhatIsNotAPicture) {
  auto whole = png(8, 8, 4);
  Bytes truncated(whole.begin(), whole.begin() + whole.size() / 2);
  auto whole_tiff = tiff(8, 8, 3);
  Bytes truncated_tiff(whole_tiff.begin(), whole_tiff.begin() + 40);
  Bytes bmp = {'B', 'M', 0, 0, 0, 0};
  std::string text = "<html>not a picture</html>";
  Bytes cases[] = {{},
                   Bytes(text.begin(), text.end()),
                   truncated,
                   truncated_tiff,
                   {0x89, 'P', 'N', 'G'},
                   {0xff, 0xd8, 0xff, 0xe0, 0, 0},
                   bmp};
  for (const auto& bytes : cases) EXPECT_FALSE(decode_image(bytes)) << bytes.size() << " bytes";
}

TEST(LoadTextureFromBytes, CreatesALinearTextureUnderTheGivenName) {
  test::HeadlessGui gui;
  auto handle = load_texture_from_bytes(gui, "ad-left", png(6, 4, 3));
  ASSERT_TRUE(handle);
  ASSERT_TRUE(*handle);
  EXPECT_EQ((*handle)->name(), "ad-left");
  EXPECT_EQ((*handle)->width(), 6u);
  EXPECT_EQ((*handle)->height(), 4u);
  auto recorded = gui.textures();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].name, "ad-left");
  EXPECT_EQ(recorded[0].width, 6u);
  EXPECT_EQ(recorded[0].height, 4u);
  EXPECT_EQ(recorded[0].filter, TextureFilter::Linear);
  auto* texture = dynamic_cast<test::HeadlessTexture*>(handle->get());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->image().pixels[3], 255);  // RGB gets opaque alpha
}

TEST(LoadTextureFromBytes, GivesNoneForGarbageAndUploadsNothing) {
  test::HeadlessGui gui;
  auto whole = png(8, 8, 4);
  EXPECT_FALSE(load_texture_from_bytes(gui, "event-x", Bytes(whole.begin(), whole.end() - 20)));
  EXPECT_FALSE(load_texture_from_bytes(gui, "event-x", Bytes{1, 2, 3}));
  EXPECT_TRUE(gui.textures().empty());
}

}  // namespace
}  // namespace vantori
