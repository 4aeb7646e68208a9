#include "platform/sdl/text_ansi.h"

#include "platform/pc/cp437.h"

namespace sdl {
namespace {

// Text colour (IRGB in the CGA order: blue 1, green 2, red 4) to the ANSI
// colour number (red 1, green 2, blue 4).
constexpr uint8_t kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string TextRowsToAnsi(const uint8_t* text, int rows, bool colour) {
  std::string out;
  for (int row = 0; row < rows; ++row) {
    int last_attribute = -1;
    for (int column = 0; column < 80; ++column) {
      const uint8_t* cell = text + (row * 80 + column) * 2;
      uint8_t attribute = cell[1] & 0x7F;
      if (colour && attribute != last_attribute) {
        uint8_t fg = attribute & 15, bg = (attribute >> 4) & 7;
        out += "\x1b[0;";
        out += std::to_string((fg & 8 ? 90 : 30) + kAnsiOrder[fg & 7]);
        out += ';';
        out += std::to_string(40 + kAnsiOrder[bg]);
        out += 'm';
        last_attribute = attribute;
      }
      out += pc::Cp437ToUtf8(cell[0]);
    }
    if (colour) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace sdl
