#include "images/decode_image.hpp"

#include <stb_image.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "images/picture_bounds.hpp"

namespace vantori {

namespace {

enum class Format { Png, Jpeg, Tiff, Unknown };

// Pictures come from servers and a header can claim anything: nothing larger is allocated.
constexpr std::uint64_t k_max_side = k_max_picture_side;
constexpr std::uint64_t k_max_rgba_bytes = k_max_picture_rgba_bytes;

bool acceptable_size(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= k_max_side && height <= k_max_side &&
         width * height * 4 <= k_max_rgba_bytes;
}

Format sniff(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() >= sizeof png && std::equal(std::begin(png), std::end(png), b.begin()))
    return Format::Png;
  if (b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return Format::Jpeg;
  if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
    return Format::Tiff;
  return Format::Unknown;
}

// The JPEG decoder of stb_image 2.28 writes past its Huffman tables when one table of a DHT
// segment declares more than 256 codes (later releases refuse such a segment). This walks the
// segments the way it reads them and gives false when one holds such a table.
bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> b) {
  // Past the end the decoder reads zeros; so does this.
  const auto at = [&b](std::size_t i) -> std::uint32_t { return i < b.size() ? b[i] : 0; };
  std::size_t i = 2;  // after the start marker
  while (i + 1 < b.size()) {
    const std::uint8_t marker = b[i + 1];
    if (b[i] != 0xff || marker == 0xff) {  // coded data or fill bytes between segments
      ++i;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      i += 2;  // a stuffed byte or a marker without a length
      continue;
    }
    if (marker == 0xd9) return true;  // end of the picture
    const std::size_t length = at(i + 2) << 8 | at(i + 3);
    if (marker == 0xc4) {
      // One or more tables: a class/slot byte, 16 code counts, then that many values.
      long left = static_cast<long>(length) - 2;
      std::size_t p = i + 4;
      while (left > 0) {
        std::uint32_t codes = 0;
        for (std::size_t k = 1; k <= 16; ++k) codes += at(p + k);
        if (codes > 256) return false;
        p += 17 + codes;
        left -= 17 + static_cast<long>(codes);
      }
    }
    i += 2 + length;
  }
  return true;
}

// stb_image 2.28 copies an empty IDAT chunk that comes before any picture data from a null
// buffer; its library is built to assume that pointer non-null from then on, so its later
// "no IDAT" check can be dropped and a PNG without data read through the null pointer. Empty
// IDAT chunks carry nothing: the copy given back leaves them out, and none is made when the
// PNG has none. The decoder takes a chunk once its length and type are there (it reads zeros
// for a missing CRC), so a last chunk cut short counts as well.
std::optional<std::vector<std::uint8_t>> without_empty_png_data(std::span<const std::uint8_t> b) {
  constexpr std::size_t k_signature = 8;
  constexpr std::size_t k_head = 8;    // length and type
  constexpr std::size_t k_frame = 12;  // length, type, then the CRC after the data
  struct Chunk {
    std::uint64_t length;
    bool empty_idat;
    bool whole;  // its data and CRC are all there
  };
  const auto chunk_at = [&b](std::size_t i) {
    const std::uint64_t length = std::uint64_t(b[i]) << 24 | std::uint64_t(b[i + 1]) << 16 |
                                 std::uint64_t(b[i + 2]) << 8 | b[i + 3];
    const bool empty_idat = length == 0 && std::memcmp(&b[i + 4], "IDAT", 4) == 0;
    return Chunk{length, empty_idat, length + k_frame <= b.size() - i};
  };
  bool any = false;
  for (std::size_t i = k_signature; i + k_head <= b.size() && !any;) {
    const Chunk chunk = chunk_at(i);
    any = chunk.empty_idat;
    if (!chunk.whole) break;
    i += k_frame + chunk.length;
  }
  if (!any) return std::nullopt;
  std::vector<std::uint8_t> kept(b.begin(), b.begin() + k_signature);
  std::size_t i = k_signature;
  while (i + k_head <= b.size()) {
    const Chunk chunk = chunk_at(i);
    if (!chunk.whole) {
      if (chunk.empty_idat) i = b.size();  // what is left of it goes too
      break;
    }
    if (!chunk.empty_idat) kept.insert(kept.end(), &b[i], &b[i] + k_frame + chunk.length);
    i += k_frame + chunk.length;
  }
  kept.insert(kept.end(), b.begin() + i, b.end());  // any other cut last chunk stays as it was
  return kept;
}

std::optional<RgbaImage> decode_with_stb(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  if (bytes[0] == 0xff && !jpeg_huffman_tables_fit(bytes)) return {};
  int w = 0, h = 0, channels = 0;
  // The header alone first: the decoder allocates the whole picture before reading a pixel.
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) ||
      !acceptable_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
    return {};
  }
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> data(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4),
      &stbi_image_free);
  if (!data || !acceptable_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
    return {};
  }
  RgbaImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  image.pixels.assign(data.get(), data.get() + std::size_t(w) * std::size_t(h) * 4);
  return image;
}

// libtiff reads through these callbacks from the byte span.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::uint64_t pos = 0;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t size) {
  auto* r = static_cast<MemoryReader*>(h);
  if (size <= 0 || r->pos >= r->bytes.size()) return 0;
  auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), r->bytes.size() - r->pos);
  std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* r = static_cast<MemoryReader*>(h);
  std::uint64_t base = whence == SEEK_CUR ? r->pos : whence == SEEK_END ? r->bytes.size() : 0;
  r->pos = base + off;
  return r->pos;
}

int tiff_close(thandle_t) {
  return 0;
}
toff_t tiff_size(thandle_t h) {
  return static_cast<MemoryReader*>(h)->bytes.size();
}
int tiff_map(thandle_t, void**, toff_t*) {
  return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

// Keeps libtiff from printing its complaints to standard error.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

std::optional<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes) {
  MemoryReader reader{bytes};
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> opts(TIFFOpenOptionsAlloc(),
                                                                        &TIFFOpenOptionsFree);
  if (!opts) return {};
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), &tiff_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), &tiff_quiet, nullptr);
  // libtiff's own buffers (strips, tiles, tables) stay within the picture bound too.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(k_max_rgba_bytes));
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
      TIFFClientOpenExt("memory", "rm", &reader, &tiff_read, &tiff_write, &tiff_seek, &tiff_close,
                        &tiff_size, &tiff_map, &tiff_unmap, opts.get()),
      &TIFFClose);
  if (!tif) return {};
  std::uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) || !acceptable_size(w, h))
    return {};
  const std::uint64_t count = std::uint64_t(w) * h;
  std::vector<std::uint32_t> raster(count);
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return {};
  RgbaImage image{w, h, std::vector<std::uint8_t>(count * 4)};
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t p = raster[i];
    std::uint8_t a = TIFFGetA(p);
    std::uint8_t rgb[3] = {std::uint8_t(TIFFGetR(p)), std::uint8_t(TIFFGetG(p)),
                           std::uint8_t(TIFFGetB(p))};
    // libtiff hands out premultiplied samples; the picture is kept with straight alpha.
    if (a != 255 && a != 0)
      for (auto& c : rgb) c = std::uint8_t(std::min(255u, (c * 255u + a / 2u) / a));
    std::uint8_t* out = &image.pixels[i * 4];
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    out[3] = a;
  }
  return image;
}

}  // namespace

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  try {
    switch (sniff(bytes)) {
      case Format::Png:
        if (const auto kept = without_empty_png_data(bytes)) return decode_with_stb(*kept);
        return decode_with_stb(bytes);
      case Format::Jpeg:
        return decode_with_stb(bytes);
      case Format::Tiff:
        return decode_tiff(bytes);
      case Format::Unknown:
        break;
    }
  } catch (const std::bad_alloc&) {
    // Within the bound, but the memory is not there: as undecodable as a broken file.
  }
  return {};
}

}  // namespace vantori
