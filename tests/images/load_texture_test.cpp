/*
 * Tests decode_image and load_texture_from_bytes on pictures built in memory: PNG and JPEG through
 * stb_image_write, TIFF through libtiff via a temporary file, and headers assembled by hand. The
 * samples are a known function of position, so lossless formats can be checked byte for byte, RGB
 * and grey must become opaque RGBA, and TIFF alpha must come back straight. Other tests feed
 * truncated, foreign or oversized input and expect a refusal without throwing. The texture tests
 * run against a headless GUI that records every upload.
 */
#include "images/load_texture.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "images/decode_image.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"

namespace vantori {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Write callback for stb_image_write: each call appends the next piece of encoded output.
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
  // Row stride is w*channels, with no padding between rows.
  EXPECT_TRUE(stbi_write_png_to_func(&append, &out, w, h, channels, px.data(), w * channels));
  return out;
}

Bytes jpeg(int w, int h, int channels) {
  Bytes out;
  auto px = samples(w, h, channels);
  // Quality 95; JPEG is lossy, so its samples are not checked exactly.
  EXPECT_TRUE(stbi_write_jpg_to_func(&append, &out, w, h, channels, px.data(), 95));
  return out;
}

Bytes tiff(int w, int h, int channels) {
  test::TempDir dir;
  // libtiff writes to a path here, so the picture goes through a temporary file and is read back
  // as bytes.
  auto path = (dir.path() / "p.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Three or more samples are written as RGB, fewer as grey; with 2 or 4 samples the last one is
  // declared unassociated alpha.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  if (channels == 4 || channels == 2) {
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  auto px = samples(w, h, channels);
  // One scanline per row, each taken from its offset in the contiguous sample buffer.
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
        // Expected RGBA for pixel i: colour samples at i*3 or i*4, with alpha from the fourth
        // sample, or 255 when the source has none.
        int want = ch < 3      ? expected[i * (has_alpha ? 4 : 3) + ch]
                   : has_alpha ? expected[i * 4 + 3]
                               : 255;
        ASSERT_EQ(img->pixels[i * 4 + ch], want) << c.name << " pixel " << i << " channel " << ch;
      }
  }
}

TEST(DecodeImage, GreyPicturesBecomeOpaqueRgba) {
  // 4 by 2 grey pictures give 8 pixels; each must be grey copied into R, G and B, with alpha 255.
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
    // Alpha of the pixel that holds byte i.
    const int alpha = expected[i / 4 * 4 + 3];
    // Going through libtiff's premultiplied samples costs at most a rounding step per 1/alpha.
    const int slack = (i % 4 == 3 || alpha == 0) ? 0 : 255 / alpha + 1;
    // Colour under zero alpha cannot be recovered from premultiplied samples, so it is skipped.
    if (alpha == 0 && i % 4 != 3) continue;
    EXPECT_LE(std::abs(int(img->pixels[i]) - int(expected[i])), slack) << "byte " << i;
  }
}

// Empty IDAT chunks carry no data: a PNG reads the same with them, and one with nothing else
// is refused rather than read from an empty buffer.
TEST(DecodeImage, EmptyPngDataChunksChangeNothing) {
  // Zero length, the type, then that chunk's four CRC bytes.
  const Bytes empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
  const Bytes whole = png(5, 3, 4);
  // 8 signature bytes plus IHDR: 4 length + 4 type + 13 data + 4 CRC = 25.
  constexpr std::size_t after_header = 8 + 25;  // signature, IHDR chunk
  Bytes padded(whole.begin(), whole.begin() + after_header);
  padded.insert(padded.end(), empty_idat.begin(), empty_idat.end());
  // whole.end() - 12 starts IEND, which has no data, so its length, type and CRC make 12 bytes.
  padded.insert(padded.end(), whole.begin() + after_header, whole.end() - 12);
  padded.insert(padded.end(), empty_idat.begin(), empty_idat.end());
  padded.insert(padded.end(), whole.end() - 12, whole.end());  // IEND
  const auto plain = decode_image(whole);
  const auto read = decode_image(padded);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pixels, plain->pixels);

  // Signature, header, one empty data chunk and the end chunk: no image data at all.
  Bytes no_data(whole.begin(), whole.begin() + after_header);
  no_data.insert(no_data.end(), empty_idat.begin(), empty_idat.end());
  no_data.insert(no_data.end(), whole.end() - 12, whole.end());
  EXPECT_FALSE(decode_image(no_data));
}

// An empty IDAT chunk cut short at the end of the file (its CRC missing, whole or in part) is
// left out as well: the decoder takes a chunk once its length and type are there.
TEST(DecodeImage, AnEmptyPngDataChunkCutShortIsRefused) {
  const Bytes whole = png(4, 4, 4);
  constexpr std::size_t after_header = 8 + 25;  // signature, IHDR chunk
  const Bytes empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
  for (std::size_t crc_bytes = 0; crc_bytes < 4; ++crc_bytes) {
    Bytes cut(whole.begin(), whole.begin() + after_header);
    // Keeps the 8 bytes of length and type plus 0 to 3 bytes of the CRC, so the file ends inside
    // the chunk.
    cut.insert(cut.end(), empty_idat.begin(), empty_idat.begin() + 8 + crc_bytes);
    EXPECT_FALSE(decode_image(cut)) << cut.size() << " bytes";
  }
}

TEST(DecodeImage, RefusesWhatIsNotAPicture) {
  auto whole = png(8, 8, 4);
  Bytes truncated(whole.begin(), whole.begin() + whole.size() / 2);
  auto whole_tiff = tiff(8, 8, 3);
  Bytes truncated_tiff(whole_tiff.begin(), whole_tiff.begin() + 40);
  Bytes bmp = {'B', 'M', 0, 0, 0, 0};
  // A Huffman table declaring 16 × 17 codes, more than a table can hold.
  Bytes overfull_huffman = {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00};
  overfull_huffman.insert(overfull_huffman.end(), 16, 17);
  overfull_huffman.insert(overfull_huffman.end(), {0xff, 0xd9});
  std::string text = "<html>not a picture</html>";
  // Empty input, text, a PNG cut in half, a TIFF cut at 40 bytes, bare PNG and JPEG openings, a
  // BMP opening and the overfull table; each must give no image.
  Bytes cases[] = {{},
                   Bytes(text.begin(), text.end()),
                   truncated,
                   truncated_tiff,
                   {0x89, 'P', 'N', 'G'},
                   {0xff, 0xd8, 0xff, 0xe0, 0, 0},
                   bmp,
                   overfull_huffman};
  for (const auto& bytes : cases) EXPECT_FALSE(decode_image(bytes)) << bytes.size() << " bytes";
}

// Writes the low `bytes` bytes of value, least significant first.
void put_le(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// A TIFF of one grey strip whose directory claims w by h pixels; the strip itself is missing.
Bytes tiff_header(std::uint32_t w, std::uint32_t h) {
  // Little-endian TIFF marker, then offset 8 to the directory right after this header.
  Bytes out = {'I', 'I', 42, 0};
  put_le(out, 8, 4);
  const std::uint16_t entries[][3] = {{256, 4, 0}, {257, 4, 1}, {258, 3, 2},
                                      {259, 3, 3}, {262, 3, 4}, {273, 4, 5},
                                      {277, 3, 6}, {278, 4, 1}, {279, 4, 7}};
  // The third column of each entry indexes this array, so two entries can share a value.
  const std::uint32_t values[] = {w, h, 8, 1, 1, 200, 1, w * h};
  put_le(out, std::size(entries), 2);
  // Each directory entry: tag, type, a count of 1 and the value, 12 bytes in all.
  for (const auto& e : entries) {
    put_le(out, e[0], 2);
    put_le(out, e[1], 2);
    put_le(out, 1, 4);
    put_le(out, values[e[2]], 4);
  }
  // A zero next-directory offset ends the directory chain.
  put_le(out, 0, 4);
  return out;
}

// Writes value big-endian, as PNG stores lengths, sizes and CRCs.
void put_be(Bytes& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// A PNG signature and header chunk claiming w by h RGBA pixels, then its end.
Bytes png_header(std::uint32_t w, std::uint32_t h) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto chunk = [&out](const char* type, const Bytes& data) {
    put_be(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    std::uint32_t crc = 0xffffffffu;
    // Bitwise CRC-32 over chunk type and data, as every PNG chunk carries it; the final inversion
    // is applied when it is written.
    for (std::uint8_t b : body) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    out.insert(out.end(), body.begin(), body.end());
    put_be(out, ~crc);
  };
  Bytes ihdr;
  put_be(ihdr, w);
  put_be(ihdr, h);
  // Bit depth 8, colour type 6 (RGBA), then zero compression, filter and interlace.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IEND", {});
  return out;
}

TEST(DecodeImage, RefusesPicturesLargerThanTheBoundWithoutAllocatingThem) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Above 16384 on a side is refused. So is 16384 by 4097, since 16384*4097*4 = 268,500,992 bytes
  // of RGBA exceeds 2^28 = 268,435,456. The hand-made headers carry no pixel data, so they must be
  // refused on their claims alone.
  const Case cases[] = {
      {"png wider than 16384", png(16385, 1, 1)},
      {"png taller than 16384", png(1, 16385, 1)},
      {"jpeg wider than 16384", jpeg(16385, 8, 1)},
      {"tiff wider than 16384", tiff(16385, 1, 1)},
      {"tiff header of 100000 by 100000", tiff_header(100000, 100000)},
      {"tiff header over 2^28 bytes of RGBA", tiff_header(16384, 4097)},
      {"png header of 100000 by 100000", png_header(100000, 100000)},
      {"png header over 2^28 bytes of RGBA", png_header(16384, 4097)},
  };
  for (const auto& c : cases) {
    std::optional<RgbaImage> image;
    // Wrapped so that an exception from a decoder fails the case instead of ending the test.
    EXPECT_NO_THROW(image = decode_image(c.bytes)) << c.name;
    EXPECT_FALSE(image) << c.name;
  }
  // The bound itself is allowed.
  auto widest = decode_image(png(16384, 1, 1));
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->width, 16384U);
}

TEST(LoadTextureFromBytes, CreatesALinearTextureUnderTheGivenName) {
  test::HeadlessGui gui;
  // RGB input, so the upload is checked for alpha added as well as for name and size.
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
  // The handle wraps the headless texture, which keeps the uploaded image for inspection.
  auto* texture = dynamic_cast<test::HeadlessTexture*>(handle->get());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->image().pixels[3], 255);  // RGB gets opaque alpha
}

TEST(LoadTextureFromBytes, GivesNoneForGarbageAndUploadsNothing) {
  test::HeadlessGui gui;
  auto whole = png(8, 8, 4);
  // Dropping 20 bytes removes the IEND chunk and the tail of the data chunk; neither this nor
  // three stray bytes may reach an upload.
  EXPECT_FALSE(load_texture_from_bytes(gui, "event-x", Bytes(whole.begin(), whole.end() - 20)));
  EXPECT_FALSE(load_texture_from_bytes(gui, "event-x", Bytes{1, 2, 3}));
  EXPECT_TRUE(gui.textures().empty());
}

}  // namespace
}  // namespace vantori
