// intro_assetc: turns advert's editable asset sources into the byte blocks
// the intro carries, and checks every limit the intro relies on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sources {

using Bytes = std::vector<uint8_t>;

// The intro's palette entries by role: what the smoke, the text and the two
// pictures draw with (the pictures' colours are the original art's).
namespace palette {
constexpr int kEmpty = 0;               // a picture's empty pixel: the smoke shows
constexpr int kGradientLast = 46;       // 0..46 smoke and text; 46 also in both pictures
constexpr int kUnusedBlack = 47;        // black, unused
constexpr int kCornerRed = 55;          // the corner picture's pure red
constexpr int kTopWhite = 80;           // the top picture's white and its border line
constexpr int kRedRampStart = 96;       // start of the red ramp
constexpr int kCornerRampFirst = 98;    // 98..110 the corner picture's own colours
constexpr int kCornerRampLast = 111;    // its dark red, fixed
constexpr int kPictureRampFirst = 176;  // both pictures: 176 light grey, fixed
constexpr int kPictureRampLast = 191;   // ... 177..191 free
constexpr int kOutline = 224;           // the outline of both pictures (black)
constexpr int kOutlineBlackLast = 231;  // 225..231 black, unused
constexpr int kCornerWhite = 255;       // the corner picture's white, the border lines
}  // namespace palette
// Messages "N: what is wrong" for source line N, "pixel (x, y): what is
// wrong", or what is wrong with the source as a whole; empty when it is good.
using Errors = std::vector<std::string>;
// An error with its file in front: "FILE:N: ..." or "FILE: ...".
std::string Located(std::string_view file, const std::string& error);

// The 77 character codes that own a bitmap, in bitmap order.
const std::vector<int>& FontCodes();

// Palette source: 256 lines "r g b" (optionally "n: r g b"), ';' comments.
// Output: 768 bytes.
bool ParsePalette(std::string_view src, Bytes* out, Errors* errors);

// Font source: blocks "glyph <code> [label]" followed by 12 rows of 8 cells,
// '#' ink and '.' background. Output: 512-byte little-endian glyph table,
// then 77 bitmaps of 96 bytes (ink 1).
bool ParseFont(std::string_view src, Bytes* out, Errors* errors);

// The text pages: ParseText in text_source.h.

// An 8-bit indexed picture as read from a PNG file.
struct IndexedImage {
  int width = 0;
  int height = 0;
  Bytes pixels;       // width * height palette indices
  Bytes palette_rgb;  // the file's own colour table, 8 bits a component
};
enum class PictureKind { kTop, kCorner };
// Checks size, colour roles and placement; faults name the picture's own
// pixels. Output: the picture's rows, 320 bytes each.
bool CheckPicture(PictureKind kind, const IndexedImage& image, Bytes* out, Errors* errors);
// The entries the picture uses whose colour in the file's own table is not
// the intro's palette's (768 bytes, 6 bits a component), ascending.
std::vector<int> ColourTableDifferences(const IndexedImage& image, const Bytes& palette);

}  // namespace sources
