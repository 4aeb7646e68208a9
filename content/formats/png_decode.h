// The PNG reader's decoding (png_reader.h), on zlib and libspng in every
// build: Debian's packages natively, compiled from Debian's sources of
// them in the browser (web/libraries.cmake). It inflates the
// image data into exactly the bytes the header gives, so that every build
// refuses the same streams with the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/formats/png_reader.h"

namespace formats::png {

// The CRC-32 every chunk ends with, over the chunk's type and data.
uint32_t Crc32(const uint8_t* bytes, size_t size);

// Samples per pixel of a colour type.
int Channels(int colour_type);

// Inflates the image data of a parsed file, which holds `expected` bytes
// (filter bytes included), refusing a stream that holds more or fewer, junk
// after the stream or a wrong checksum, and decodes its pixels.
bool DecodeImageData(const PngFile& file, size_t expected, PngPixels* image, std::string* reason);

}  // namespace formats::png
