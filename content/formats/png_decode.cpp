// The PNG reader's decoding, in every build: zlib inflates and checks the
// image data, libspng unfilters, de-interlaces and converts the pixels of a
// file rebuilt from the checked chunks alone (so that libspng sees exactly
// what the reader accepted).
#include <spng.h>
#include <zlib.h>

#include <climits>
#include <memory>
#include <vector>

#include "content/formats/png_decode.h"

namespace formats::png {
namespace {

using Bytes = std::vector<uint8_t>;

void PutBigEndian32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(Bytes* out, const char* type, const uint8_t* data, size_t size) {
  PutBigEndian32(out, static_cast<uint32_t>(size));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + size);
  PutBigEndian32(out, Crc32(out->data() + start, size + 4));
}

// The file as its header, palette, transparency, one IDAT and IEND.
Bytes CheckedChunks(const PngFile& file) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian32(&header, file.width);
  PutBigEndian32(&header, file.height);
  header.push_back(static_cast<uint8_t>(file.bit_depth));
  header.push_back(static_cast<uint8_t>(file.colour_type));
  header.insert(header.end(), {0, 0, static_cast<uint8_t>(file.interlaced ? 1 : 0)});
  PutChunk(&out, "IHDR", header.data(), header.size());
  if (!file.palette.empty()) PutChunk(&out, "PLTE", file.palette.data(), file.palette.size());
  if (!file.transparency.empty()) {
    PutChunk(&out, "tRNS", file.transparency.data(), file.transparency.size());
  }
  PutChunk(&out, "IDAT", file.image_data.data(), file.image_data.size());
  PutChunk(&out, "IEND", nullptr, 0);
  return out;
}

// Inflates the image data into one byte more than `expected`, so that a
// stream holding more is told from one holding exactly that much.
bool CheckStream(const PngFile& file, size_t expected, std::string* reason) {
  const std::string damaged = "the PNG's image data is damaged";
  const std::string pixels = std::to_string(file.width) + "x" + std::to_string(file.height);
  if (file.image_data.size() > UINT_MAX) {
    *reason = damaged;
    return false;
  }
  Bytes raw(expected + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    *reason = damaged;
    return false;
  }
  z.next_in = const_cast<Bytef*>(file.image_data.data());
  z.avail_in = static_cast<uInt>(file.image_data.size());
  z.next_out = raw.data();
  z.avail_out = static_cast<uInt>(raw.size());
  const int result = inflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  const bool junk = z.avail_in > 0;
  const std::string message = z.msg ? z.msg : "zlib";
  inflateEnd(&z);
  if (produced > expected) {
    *reason = "the PNG's image data holds more than its " + pixels + " pixels";
  } else if (result == Z_STREAM_END && junk) {
    *reason = "the PNG's image data goes on after the end of its zlib stream";
  } else if (result == Z_STREAM_END && produced < expected) {
    *reason = "the PNG's image data holds fewer than its " + pixels + " pixels";
  } else if (result == Z_STREAM_END) {
    return true;
  } else if (result == Z_DATA_ERROR && message == "incorrect data check") {
    *reason = damaged + " (its checksum does not match)";
  } else {
    // A stream cut short or not deflate: the words stay the same in every
    // build, whatever the inflater makes of the damage.
    *reason = damaged;
  }
  return false;
}

// Sample x of a row packed `depth` bits a sample, leftmost first.
int Packed(const uint8_t* row, size_t x, int depth) {
  const size_t bit = x * depth;
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most UINT_MAX bytes a call.
  while (size > 0) {
    const uInt part = static_cast<uInt>(size > UINT_MAX ? UINT_MAX : size);
    crc = crc32(crc, bytes, part);
    bytes += part;
    size -= part;
  }
  return static_cast<uint32_t>(crc);
}

bool DecodeImageData(const PngFile& file, size_t expected, PngPixels* image, std::string* reason) {
  if (!CheckStream(file, expected, reason)) return false;
  const Bytes png = CheckedChunks(file);
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  const bool indexed = file.colour_type == 3;
  const bool wide = file.bit_depth == 16;
  // Indices as stored for an indexed picture; otherwise red, green, blue
  // and alpha at 8 or 16 bits, tRNS applied.
  const int format = indexed ? SPNG_FMT_PNG : wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  const int flags = indexed ? 0 : SPNG_DECODE_TRNS;
  size_t size = 0;
  int error = ctx ? 0 : SPNG_EINTERNAL;
  if (!error) error = spng_set_image_limits(ctx.get(), file.width, file.height);
  if (!error) error = spng_set_chunk_limits(ctx.get(), png.size(), png.size());
  if (!error) error = spng_set_png_buffer(ctx.get(), png.data(), png.size());
  if (!error) error = spng_decoded_image_size(ctx.get(), format, &size);
  Bytes out;
  if (!error) {
    out.resize(size);
    error = spng_decode_image(ctx.get(), out.data(), out.size(), format, flags);
  }
  if (error) {
    *reason = "the PNG's image data is damaged";
    return false;
  }
  const size_t count = size_t{file.width} * file.height;
  image->width = static_cast<int>(file.width);
  image->height = static_cast<int>(file.height);
  image->indexed = indexed;
  if (!indexed) {
    image->pixels.resize(4 * count);
    for (size_t i = 0; i < 4 * count; ++i) {
      // 16-bit samples keep their high byte.
      image->pixels[i] =
          wide ? static_cast<uint8_t>(reinterpret_cast<const uint16_t*>(out.data())[i] >> 8)
               : out[i];
    }
    return true;
  }
  image->palette = file.palette;
  const size_t entries = file.palette.size() / 3;
  image->alpha.assign(entries, 255);
  for (size_t k = 0; k < file.transparency.size(); ++k) image->alpha[k] = file.transparency[k];
  image->pixels.resize(count);
  const size_t row_bytes = (size_t{file.width} * file.bit_depth + 7) / 8;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* row = out.data() + (i / file.width) * row_bytes;
    const int v = Packed(row, i % file.width, file.bit_depth);
    image->pixels[i] = static_cast<uint8_t>(v);
    if (static_cast<size_t>(v) >= entries) {
      *reason = "the PNG's pixel (" + std::to_string(i % file.width) + ", " +
                std::to_string(i / file.width) + ") is colour " + std::to_string(v) +
                ", beyond its PLTE of " + std::to_string(entries) + " colours";
      return false;
    }
  }
  return true;
}

}  // namespace formats::png
