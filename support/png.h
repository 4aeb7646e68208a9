// PNG files, 8 bits a sample: indexed (a palette of up to 256 colours) or
// RGB. Writing goes through OutputFile, so a failed write leaves the earlier
// file as it was; reading is for tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/output_file.h"

namespace support {

enum class PngColour {
  kIndexed,  // one byte a pixel, an index into the palette
  kRgb,      // three bytes a pixel: red, green, blue
};

// A picture to write, held by the caller.
struct PngView {
  uint32_t width = 0;
  uint32_t height = 0;
  PngColour colour = PngColour::kIndexed;
  const uint8_t* pixels = nullptr;   // rows top to bottom
  size_t stride = 0;                 // bytes from one row to the next
  const uint8_t* palette = nullptr;  // kIndexed: red, green, blue per entry
  int palette_entries = 0;           // kIndexed: 1 to 256
};

// A picture read from a file.
struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  PngColour colour = PngColour::kIndexed;
  std::vector<uint8_t> pixels;   // rows top to bottom, no padding
  std::vector<uint8_t> palette;  // kIndexed: red, green, blue per entry
};

// Writes `image` as the complete file `path`. Returns false with a one-line
// message naming the file on any failure; the earlier file is then unchanged.
bool WritePng(const std::string& path, const PngView& image, std::string* error,
              const std::vector<std::string>& inputs = {});

// Writes `image` into an open output; the caller commits it.
bool WritePng(OutputFile* out, const PngView& image, std::string* error);

// Reads an 8-bit indexed or RGB PNG (other kinds are refused) with the
// kit's one PNG reader (content/formats/png_reader.h).
bool ReadPng(const std::string& path, PngImage* image, std::string* error);

}  // namespace support
