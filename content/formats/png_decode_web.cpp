// The PNG reader's decoding in the browser, where neither zlib nor libspng
// is at hand: stb_image's zlib and scanline decoders (public domain, from
// Debian's libstb-dev), with the checksums the chunks and the stream end with.
#include <cstring>
#include <vector>

#include "content/formats/png_decode.h"

// stb_image's PNG path only, from memory; its zlib decoder and its scanline
// decoder are used directly (they are static functions of this one
// translation unit), so that the stream's end and the output's size stay
// under our control.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace formats::png {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// CRC-32, polynomial 0xEDB88320.
uint32_t Crc32Of(const uint8_t* bytes, size_t size) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The Adler-32 checksum that ends a zlib stream.
uint32_t Adler32(const uint8_t* bytes, size_t size) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + bytes[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  return Crc32Of(bytes, size);
}

bool DecodeImageData(const PngFile& file, size_t expected, PngPixels* image, std::string* reason) {
  const std::string damaged = "the PNG's image data is damaged";
  // The stream is inflated into exactly the bytes the header gives: more is
  // a fault, never a larger buffer. A few zero bytes after the copy keep the
  // decoder's read-ahead inside our own memory, so the stream's real end
  // can be told from the bits it holds unread.
  Bytes stream = file.image_data;
  const size_t stream_size = stream.size();
  stream.resize(stream_size + 8, 0);
  Bytes raw(expected);
  stbi__zbuf z{};
  z.zbuffer = stream.data();
  z.zbuffer_end = stream.data() + stream.size();
  if (!stbi__do_zlib(&z, reinterpret_cast<char*>(raw.data()), static_cast<int>(raw.size()), 0, 1)) {
    const char* why = stbi_failure_reason();
    if (why && std::strcmp(why, "output buffer limit") == 0) {
      *reason = "the PNG's image data holds more than its " + std::to_string(file.width) + "x" +
                std::to_string(file.height) + " pixels";
    } else {
      *reason = damaged;
    }
    return false;
  }
  const size_t produced = static_cast<size_t>(z.zout - z.zout_start);
  const size_t end = static_cast<size_t>(z.zbuffer - stream.data()) - z.num_bits / 8;
  if (end + 4 > stream_size) {
    *reason = damaged;
    return false;
  }
  if (end + 4 < stream_size) {
    *reason = "the PNG's image data goes on after the end of its zlib stream";
    return false;
  }
  if (produced != expected) {
    *reason = "the PNG's image data holds fewer than its " + std::to_string(file.width) + "x" +
              std::to_string(file.height) + " pixels";
    return false;
  }
  if (Adler32(raw.data(), raw.size()) != BigEndian32(&stream[end])) {
    *reason = damaged + " (its checksum does not match)";
    return false;
  }

  // Unfiltering, de-interlacing and unpacking of small samples.
  stbi__context context{};
  context.img_x = file.width;
  context.img_y = file.height;
  context.img_n = Channels(file.colour_type);
  stbi__png decoder{};
  decoder.s = &context;
  decoder.depth = file.bit_depth;
  if (!stbi__create_png_image(&decoder, raw.data(), static_cast<stbi__uint32>(raw.size()),
                              context.img_n, file.bit_depth, file.colour_type, file.interlaced)) {
    *reason = damaged;
    STBI_FREE(decoder.out);
    return false;
  }
  const size_t count = size_t{file.width} * file.height;
  const int n = context.img_n;
  const bool wide = file.bit_depth == 16;
  // Sample c of pixel i, reduced to 8 bits, and its full value.
  auto sample = [&](size_t i, int c) -> int {
    return wide ? reinterpret_cast<const uint16_t*>(decoder.out)[i * n + c] >> 8
                : decoder.out[i * n + c];
  };
  auto full = [&](size_t i, int c) -> int {
    return wide ? reinterpret_cast<const uint16_t*>(decoder.out)[i * n + c]
                : decoder.out[i * n + c];
  };
  image->width = static_cast<int>(file.width);
  image->height = static_cast<int>(file.height);
  image->indexed = file.colour_type == 3;
  bool ok = true;
  if (image->indexed) {
    image->palette = file.palette;
    const size_t entries = file.palette.size() / 3;
    image->alpha.assign(entries, 255);
    for (size_t k = 0; k < file.transparency.size(); ++k) image->alpha[k] = file.transparency[k];
    image->pixels.assign(decoder.out, decoder.out + count);
    for (size_t i = 0; i < count && ok; ++i) {
      if (image->pixels[i] >= entries) {
        *reason = "the PNG's pixel (" + std::to_string(i % file.width) + ", " +
                  std::to_string(i / file.width) + ") is colour " +
                  std::to_string(image->pixels[i]) + ", beyond its PLTE of " +
                  std::to_string(entries) + " colours";
        ok = false;
      }
    }
  } else {
    // A tRNS key: the one grey or RGB value (at the file's depth) that is
    // transparent; stb_image spreads small grey samples over 0..255.
    static const int kGreyScale[17] = {0, 255, 85, 0, 17, 0, 0, 0, 1};
    int key[3] = {-1, -1, -1};
    if (!file.transparency.empty()) {
      for (size_t c = 0; c * 2 < file.transparency.size(); ++c) {
        key[c] = (file.transparency[2 * c] << 8) | file.transparency[2 * c + 1];
        if (file.bit_depth < 8) key[c] *= kGreyScale[file.bit_depth];
      }
    }
    image->pixels.resize(4 * count);
    for (size_t i = 0; i < count; ++i) {
      uint8_t* out = &image->pixels[4 * i];
      const bool grey = file.colour_type == 0 || file.colour_type == 4;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sample(i, grey ? 0 : c));
      out[3] = file.colour_type == 4 ? sample(i, 1) : file.colour_type == 6 ? sample(i, 3) : 255;
      if (key[0] >= 0 && full(i, 0) == key[0] &&
          (file.colour_type == 0 || (full(i, 1) == key[1] && full(i, 2) == key[2]))) {
        out[3] = 0;
      }
    }
  }
  STBI_FREE(decoder.out);
  return ok;
}

}  // namespace formats::png
