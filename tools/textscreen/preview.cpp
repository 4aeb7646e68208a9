#include "tools/textscreen/preview.h"

#include <cstring>

#include "platform/pc/colour.h"
#include "platform/pc/cp437.h"
#include "platform/pc/devices.h"
#include "platform/video.h"
#include "support/png.h"

namespace textscreen {
namespace {

// A text-mode cell is 9 dots wide. The ninth dot repeats the glyph's eighth
// for the line-drawing codes 0xC0..0xDF, so that lines join across cells, and
// is background elsewhere.
constexpr int kCellWidth = 9;
constexpr int kColumns = kTextModeColumns;

}  // namespace

bool WritePreview(const ConsoleFont& font, const std::vector<uint8_t>& cells,
                  const std::string& png_path, const std::vector<std::string>& inputs,
                  std::string* error) {
  pc::Dac dac;
  dac.LoadDefaultTextPalette();
  uint8_t colours[16][3];
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 3; ++k)
      colours[c][k] =
          pc::Dac6To8(dac.Component(pc::TextColourDacEntry(static_cast<uint8_t>(c)), k));
  }
  const int rows = static_cast<int>(cells.size() / (2 * kColumns));
  const int width = kColumns * kCellWidth, height = rows * font.height;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int cell = 0; cell < rows * kColumns; ++cell) {
    const uint8_t code = cells[2 * cell], attribute = cells[2 * cell + 1];
    const auto found = font.glyph_of.find(pc::Cp437ToUnicode(code));
    const int glyph = found != font.glyph_of.end() ? found->second : code;
    const bool line_drawing = code >= 0xC0 && code <= 0xDF;
    for (int y = 0; y < font.height; ++y) {
      const uint8_t bits = font.glyphs[static_cast<size_t>(glyph) * font.height + y];
      for (int x = 0; x < kCellWidth; ++x) {
        const bool ink = x < 8 ? (bits >> (7 - x)) & 1 : line_drawing && (bits & 1);
        // Attribute bit 7 is blink, not a bright background.
        const uint8_t* colour = colours[ink ? attribute & 0x0F : (attribute >> 4) & 0x07];
        const size_t at = ((static_cast<size_t>(cell / kColumns) * font.height + y) * width +
                           (cell % kColumns) * kCellWidth + x) *
                          3;
        std::memcpy(&rgb[at], colour, 3);
      }
    }
  }
  support::PngView image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.colour = support::PngColour::kRgb;
  image.pixels = rgb.data();
  image.stride = static_cast<size_t>(width) * 3;
  return support::WritePng(png_path, image, error, inputs);
}

}  // namespace textscreen
