// PNG files made in memory for the tests of the maker's readers: any colour
// type and bit depth, rows unfiltered, one IDAT.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace testpng {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

inline void Chunk(Bytes* out, const char* type, const Bytes& body) {
  Put32(out, static_cast<uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out->insert(out->end(), typed.begin(), typed.end());
  Put32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// `raw` compressed as a zlib stream, as an IDAT chunk holds it.
inline Bytes Deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  return z;
}

// A PNG of `rows` (each without its filter byte; all filtered "none").
inline Bytes Png(uint32_t width, uint32_t height, int depth, int colour,
                 const std::vector<Bytes>& rows, const Bytes& plte = {}, const Bytes& trns = {},
                 bool interlaced = false) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32(&ihdr, width);
  Put32(&ihdr, height);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colour), 0, 0,
                           static_cast<uint8_t>(interlaced)});
  Chunk(&out, "IHDR", ihdr);
  if (!plte.empty()) Chunk(&out, "PLTE", plte);
  if (!trns.empty()) Chunk(&out, "tRNS", trns);
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Chunk(&out, "IDAT", Deflated(raw));
  Chunk(&out, "IEND", {});
  return out;
}

}  // namespace testpng
