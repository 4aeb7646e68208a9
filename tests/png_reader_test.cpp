// The maker's PNG reader decodes every colour type and bit depth to the
// pixels the file holds: small samples unpacked, grey spread, 16-bit
// samples reduced, tRNS keys and tables applied, Adam7 passes put back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/formats/png_reader.h"
#include "tests/support/png_bytes.h"

namespace {

using testpng::Bytes;
using testpng::Chunk;
using testpng::Deflated;
using testpng::Png;
using testpng::Put32;

Bytes Decoded(const Bytes& png, formats::PngPixels* image) {
  formats::PngFile file;
  std::string reason;
  EXPECT_TRUE(formats::ParsePng(png, &file, &reason)) << reason;
  EXPECT_TRUE(formats::DecodePng(file, image, &reason)) << reason;
  return image->pixels;
}

TEST(PngReader, DecodesEveryColourTypeAndDepth) {
  struct Case {
    const char* what;
    Bytes png;
    Bytes rgba;
  };
  const Case cases[] = {
      {"grey 1-bit",
       Png(3, 1, 1, 0, {{0b10100000}}),
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey 4-bit with a transparent key",
       Png(2, 1, 4, 0, {{0x5F}}, {}, {0, 5}),
       {85, 85, 85, 0, 255, 255, 255, 255}},
      {"grey 16-bit", Png(1, 1, 16, 0, {{0x12, 0x34}}), {0x12, 0x12, 0x12, 255}},
      {"grey and alpha", Png(1, 1, 8, 4, {{10, 20}}), {10, 10, 10, 20}},
      {"RGB 16-bit with a transparent key",
       Png(2, 1, 16, 2, {{1, 2, 3, 4, 5, 6, 0xAB, 0, 0xCD, 0, 0xEF, 0}}, {}, {1, 2, 3, 4, 5, 6}),
       {1, 3, 5, 0, 0xAB, 0xCD, 0xEF, 255}},
      {"RGBA", Png(1, 1, 8, 6, {{9, 8, 7, 6}}), {9, 8, 7, 6}},
  };
  for (const Case& c : cases) {
    formats::PngPixels image;
    EXPECT_EQ(Decoded(c.png, &image), c.rgba) << c.what;
    EXPECT_FALSE(image.indexed) << c.what;
  }
}

TEST(PngReader, KeepsTheIndicesOfAnIndexedPicture) {
  formats::PngPixels image;
  const Bytes plte = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(Decoded(Png(3, 1, 2, 3, {{0b11000100}}, plte, {77}), &image), (Bytes{3, 0, 1}));
  ASSERT_TRUE(image.indexed);
  EXPECT_EQ(image.palette, plte);
  EXPECT_EQ(image.alpha, (Bytes{77, 255, 255, 255}));
  EXPECT_EQ(formats::RgbaOf(image), (Bytes{10, 11, 12, 255, 1, 2, 3, 77, 4, 5, 6, 255}));
}

TEST(PngReader, PutsTheSevenPassesOfAnInterlacedPictureBack) {
  // A 3x3 grey picture whose pixel (x, y) is 10 * y + x, in Adam7's passes:
  // pass 1 holds (0, 0), pass 4 (2, 0), pass 5 (0, 2) and (2, 2), pass 6 the
  // odd columns of rows 0 and 2, pass 7 the whole of row 1.
  const std::vector<Bytes> passes = {{0}, {2}, {20, 22}, {1}, {21}, {10, 11, 12}};
  formats::PngPixels image;
  const Bytes rgba = Decoded(Png(3, 3, 8, 0, passes, {}, {}, true), &image);
  ASSERT_EQ(rgba.size(), 36u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rgba[4 * (3 * y + x)], 10 * y + x) << x << ", " << y;
  }
}

TEST(PngReader, RefusesAnImageDataStreamThatIsNotExactlyThePicture) {
  // A 4x2 grey picture: 2 rows of a filter byte and 4 samples.
  const Bytes raw(10, 0);
  const Bytes good = Deflated(raw);
  Bytes bad_checksum = good;
  ASSERT_GT(bad_checksum.size(), 6u);
  bad_checksum[bad_checksum.size() - 1] ^= 1;
  Bytes bad_block = good;
  bad_block[2] |= 0x06;  // block type 3, which deflate does not have
  const struct {
    const char* what;
    Bytes stream;
    std::string reason;
  } cases[] = {
      {"more", Deflated(Bytes(11, 0)), "the PNG's image data holds more than its 4x2 pixels"},
      {"fewer", Deflated(Bytes(9, 0)), "the PNG's image data holds fewer than its 4x2 pixels"},
      {"junk",
       [&] {
         Bytes z = good;
         z.push_back(0);
         return z;
       }(),
       "the PNG's image data goes on after the end of its zlib stream"},
      {"cut short", Bytes(good.begin(), good.end() - 2), "the PNG's image data is damaged"},
      {"checksum", bad_checksum, "the PNG's image data is damaged (its checksum does not match)"},
      {"no deflate", bad_block, "the PNG's image data is damaged"},
  };
  for (const auto& c : cases) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32(&ihdr, 4);
    Put32(&ihdr, 2);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    Chunk(&png, "IHDR", ihdr);
    Chunk(&png, "IDAT", c.stream);
    Chunk(&png, "IEND", {});
    formats::PngFile file;
    formats::PngPixels image;
    std::string reason;
    ASSERT_TRUE(formats::ParsePng(png, &file, &reason)) << c.what << ": " << reason;
    EXPECT_FALSE(formats::DecodePng(file, &image, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

}  // namespace
