/*
 * Renders text-mode rows as UTF-8 terminal text, emitting an ANSI colour sequence only where a
 * cell's attribute changes within its row.
 */
#include "platform/sdl/text_ansi.h"

#include "platform/pc/ansi_colour.h"
#include "platform/pc/cp437.h"
#include "platform/video.h"

namespace sdl {

std::string TextRowsToAnsi(const uint8_t* text, int rows, bool colour) {
  std::string out;
  for (int row = 0; row < rows; ++row) {
    // -1 matches no masked attribute, so each row restates its colour after the previous row's
    // reset.
    int last_attribute = -1;
    for (int column = 0; column < kTextModeColumns; ++column) {
      const uint8_t* cell = text + row * kTextModeRowBytes + column * 2;
      uint8_t attribute = cell[1] & 0x7F;
      if (colour && attribute != last_attribute) {
        out += pc::AnsiSgr(attribute, pc::AnsiBright::kAixterm);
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
