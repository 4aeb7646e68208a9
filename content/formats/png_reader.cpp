/*
 * Reads a PNG in two steps. ParsePng walks the chunks, checks each one and gathers the header
 * fields, palette, tRNS bytes and joined IDAT data into a PngFile without inflating anything.
 * DecodePng then works out the image data size from those fields, refuses anything above
 * kPngImageDataCeiling and passes the exact size to png::DecodeImageData. RgbaOf turns indexed
 * output into RGBA through the palette and alpha table.
 */
#include "content/formats/png_reader.h"

#include <cstring>

#include "content/formats/png_decode.h"

namespace formats {

// Samples per pixel for an IHDR colour type: RGB 3, grey with alpha 2, RGBA 4; grey, indexed and
// any other value give 1.
int png::Channels(int colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

namespace {

using png::Channels;

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The colour type and bit depth pairs PNG defines; an unknown colour type gives false, so ParsePng
// refuses it.
bool DepthAllowed(int colour_type, int depth) {
  switch (colour_type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// Bytes of the image data, filter bytes included: the seven passes of an
// interlaced picture or the rows of a plain one.
uint64_t ImageDataSize(const PngFile& f) {
  const uint64_t bits = uint64_t(Channels(f.colour_type)) * f.bit_depth;
  // A row is its packed bits rounded up to whole bytes plus one filter byte: 3 pixels of 8-bit RGB
  // give (72 + 7) / 8 + 1 = 10 bytes. A pass with no columns or no rows adds nothing, not even
  // filter bytes.
  auto rows = [&](uint64_t w, uint64_t h) { return w && h ? h * ((w * bits + 7) / 8 + 1) : 0; };
  if (!f.interlaced) return rows(f.width, f.height);
  // Each pass takes columns x0, x0 + dx, ... and rows y0, y0 + dy, ...; the divisions count those
  // below the width and height, e.g. width 10 in pass 0 gives (10 + 7) / 8 = 2 columns.
  static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    total += rows((f.width + dx[p] - 1 - x0[p]) / dx[p], (f.height + dy[p] - 1 - y0[p]) / dy[p]);
  }
  return total;
}

}  // namespace

bool ParsePng(const Bytes& png, PngFile* file, std::string* reason) {
  *file = PngFile{};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    *reason = "not a PNG file";
    return false;
  }
  // After the 8-byte signature each chunk is a 4-byte big-endian length, a 4-byte type, the data
  // and a 4-byte CRC, hence the 12 bytes around each chunk's data.
  size_t p = 8;
  bool header = false, palette = false, ended = false;
  std::string previous;
  int image_chunks = 0;  // runs of IDAT chunks: 1 when they are one after another
  while (!ended) {
    // p never passes the end, because each step adds only a length already checked to fit, so this
    // subtraction cannot wrap.
    if (png.size() - p < 12) {
      *reason = "the PNG file is cut short";
      return false;
    }
    const uint32_t length = BigEndian32(&png[p]);
    const std::string type(reinterpret_cast<const char*>(&png[p + 4]), 4);
    for (char c : type) {
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        *reason = "the PNG file is damaged: a chunk type is not four letters";
        return false;
      }
    }
    if (length > 0x7FFFFFFFu || length > png.size() - p - 12) {
      *reason = "the PNG file is cut short in its " + type + " chunk";
      return false;
    }
    const uint8_t* data = &png[p + 8];
    // The CRC covers the type and the data, not the length.
    if (png::Crc32(&png[p + 4], length + 4) != BigEndian32(data + length)) {
      *reason = "the PNG's " + type + " chunk is damaged: its CRC does not match";
      return false;
    }
    if (!header && type != "IHDR") {
      *reason = "the PNG does not start with its IHDR chunk";
      return false;
    }
    // An upper-case first letter marks a chunk a reader must understand: unknown ones are refused
    // below, unknown lower-case ones are skipped.
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    if (type == "IHDR") {
      if (header) {
        *reason = "the PNG has more than one IHDR chunk";
        return false;
      }
      header = true;
      if (length != 13) {
        *reason = "the PNG's IHDR chunk is " + std::to_string(length) + " bytes, not 13";
        return false;
      }
      file->width = BigEndian32(data);
      file->height = BigEndian32(data + 4);
      file->bit_depth = data[8];
      file->colour_type = data[9];
      if (file->width == 0 || file->height == 0 || file->width > 0x7FFFFFFFu ||
          file->height > 0x7FFFFFFFu) {
        *reason = "the PNG's IHDR gives an invalid size";
        return false;
      }
      if (!DepthAllowed(file->colour_type, file->bit_depth)) {
        *reason = "the PNG's IHDR gives colour type " + std::to_string(file->colour_type) +
                  " with bit depth " + std::to_string(file->bit_depth) +
                  ", which PNG does not have";
        return false;
      }
      if (data[10] != 0 || data[11] != 0 || data[12] > 1) {
        *reason = "the PNG's IHDR gives an unknown compression, filter or interlace method";
        return false;
      }
      file->interlaced = data[12] == 1;
    } else if (type == "PLTE") {
      if (palette || image_chunks > 0) {
        *reason = palette ? "the PNG has more than one PLTE chunk"
                          : "the PNG's PLTE chunk comes after its image data";
        return false;
      }
      palette = true;
      if (length % 3 != 0 || length == 0 || length > 768) {
        *reason = "the PNG's PLTE chunk is " + std::to_string(length) +
                  " bytes: it holds 1 to 256 colours of 3 bytes";
        return false;
      }
      if (file->colour_type == 0 || file->colour_type == 4) {
        *reason = "the PNG is grey but has a PLTE chunk";
        return false;
      }
      file->palette.assign(data, data + length);
    } else if (type == "tRNS") {
      // Grey takes one 2-byte sample, RGB three, indexed at most one alpha per palette entry and
      // only after PLTE; grey with alpha and RGBA take none.
      const bool fits = file->colour_type == 0   ? length == 2
                        : file->colour_type == 2 ? length == 6
                        : file->colour_type == 3 ? palette && length <= file->palette.size() / 3
                                                 : false;
      if (!fits || image_chunks > 0) {
        *reason = "the PNG's tRNS chunk does not fit its colour type and palette";
        return false;
      }
      file->transparency.assign(data, data + length);
    } else if (type == "IDAT") {
      // A new run is counted only when the chunk before was not IDAT, so IDAT resuming after any
      // other chunk makes two.
      if (previous != "IDAT") ++image_chunks;
      if (image_chunks > 1) {
        *reason = "the PNG's IDAT chunks are not one after another";
        return false;
      }
      file->image_data.insert(file->image_data.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
    } else if (critical) {
      *reason = "the PNG holds a chunk " + type + " that no PNG reader knows";
      return false;
    }
    previous = type;
    p += 12 + length;
  }
  if (file->colour_type == 3 && !palette) {
    *reason = "the PNG is indexed but has no PLTE chunk";
    return false;
  }
  if (image_chunks == 0) {
    *reason = "the PNG has no image data (IDAT chunk)";
    return false;
  }
  if (p != png.size()) {
    *reason = "the PNG file goes on after its IEND chunk";
    return false;
  }
  return true;
}

bool DecodePng(const PngFile& file, PngPixels* image, std::string* reason) {
  *image = PngPixels{};
  // A 2048x2048 8-bit RGBA picture needs 2048 * (8192 + 1) = 16,779,264 bytes, just above the
  // 16,777,216 ceiling, so it is refused before anything is inflated.
  const uint64_t expected = ImageDataSize(file);
  if (expected > kPngImageDataCeiling) {
    *reason = "the PNG is " + std::to_string(file.width) + "x" + std::to_string(file.height) +
              ", too large to read";
    return false;
  }
  return png::DecodeImageData(file, static_cast<size_t>(expected), image, reason);
}

std::vector<uint8_t> RgbaOf(const PngPixels& image) {
  // Non-indexed pixels are already four bytes each and are returned as they are; each index v
  // takes palette bytes 3v to 3v + 2 and alpha[v].
  if (!image.indexed) return image.pixels;
  Bytes rgba(4 * image.pixels.size());
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const int v = image.pixels[i];
    std::memcpy(&rgba[4 * i], &image.palette[3 * v], 3);
    rgba[4 * i + 3] = image.alpha[v];
  }
  return rgba;
}

}  // namespace formats
