// The maker's one PNG reader, compiled for makeadvert and for the maker page
// (WebAssembly) alike, so both accept and refuse the same files with the
// same words. ParsePng checks the file's structure strictly without
// inflating anything; the caller then checks the size against what it
// takes, and DecodePng inflates at most the bytes the header promises and
// decodes any colour type and bit depth. The inflating is zlib's, the
// unfiltering and de-interlacing libspng's (png_decode.h); the checks around
// them are ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

// A PNG file that passed every structural check.
struct PngFile {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;  // 0 grey, 2 RGB, 3 indexed, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
  std::vector<uint8_t> palette;       // PLTE: red, green, blue per entry
  std::vector<uint8_t> transparency;  // tRNS as stored
  std::vector<uint8_t> image_data;    // the IDAT chunks joined: one zlib stream
};

// The largest image data (filter bytes included) DecodePng inflates.
constexpr size_t kPngImageDataCeiling = 16u << 20;

// Checks the signature, every chunk's length and CRC, one IHDR first with
// valid fields, PLTE (1..256 entries, a multiple of 3 bytes, before the
// image data, present for indexed pictures), tRNS, the IDAT chunks one
// after another, IEND last and nothing after it. False with the reason.
bool ParsePng(const std::vector<uint8_t>& bytes, PngFile* file, std::string* reason);

// A decoded picture: palette indices for an indexed PNG, otherwise red,
// green, blue and alpha per pixel (16-bit samples reduced to 8 bits, grey
// spread over red, green and blue, tRNS applied).
struct PngPixels {
  int width = 0;
  int height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;   // rows top to bottom: 1 or 4 bytes a pixel
  std::vector<uint8_t> palette;  // indexed: the file's PLTE
  std::vector<uint8_t> alpha;    // indexed: an alpha per PLTE entry (tRNS, else 255)
};

// Inflates the image data of a parsed file, refusing a stream that holds
// more or fewer bytes than the header gives, junk after the stream or a
// wrong checksum, and decodes it.
bool DecodePng(const PngFile& file, PngPixels* image, std::string* reason);

// Red, green, blue, alpha per pixel of any decoded picture.
std::vector<uint8_t> RgbaOf(const PngPixels& image);

}  // namespace formats
