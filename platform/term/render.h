// Drawing the PC's 80x25 colour text screen on a terminal: code page 437 as
// UTF-8, colours from the DAC in 24-bit ANSI (platform/pc/colour.h), and the
// hardware cursor. For a classic BBS client the same cells go out as code
// page 437 bytes in the 16 text colours of ANSI: a colour that a fade has
// changed is shown as the nearest of the 16, so a fade steps through them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/devices.h"

namespace term {

class ScreenRenderer {
 public:
  enum class Output {
    kUtf8TrueColour,  // UTF-8, 24-bit colours
    kCp437Ansi16,     // code page 437 bytes, the 16 ANSI text colours
  };
  ScreenRenderer() = default;
  // `rows`: the text rows drawn, from the top (25, or 24 for a 24-row
  // window). `spare_corner`: the last cell of the last row drawn is never
  // written, so that a terminal that wraps at once (ANSI.SYS and its heirs)
  // never scrolls; the form's bottom rows are blank on black.
  ScreenRenderer(Output output, int rows, bool spare_corner);

  // Appends to `out` the escape sequences that bring the terminal from what
  // was drawn last to the state of `video` and `dac`: changed cells only.
  void Render(const pc::Video& video, const pc::Dac& dac, std::string& out);
  // Forgets what was drawn: the next Render draws every cell.
  void Invalidate();
  Output output() const { return output_; }
  // In 24-bit colour, a cell is drawn again only when what shows changes:
  // a blank's foreground and a full block's background are not seen, and
  // a colour change sets only the part that changed. For a connection
  // that pays for every byte (a fade changes every colour at each step).
  void SetVisibleChangesOnly(bool on) { visible_only_ = on; }

 private:
  // The 16 text colours as the DAC shows them now: RGB, or in 16 colours
  // the nearest standard colour's number.
  void TextPalette(const pc::Dac& dac, uint32_t* palette) const;
  // Puts the terminal's cursor where the BIOS's is, shown or hidden, block
  // or underline, writing only what changed (`drew`: cells were written).
  void DrawCursor(const pc::Video& video, bool drew, std::string& out);

  struct Cell {
    uint32_t glyph;
    uint32_t fg;
    uint32_t bg;
    bool operator==(const Cell&) const = default;
  };
  Cell shown_[kTextModeRows * kTextModeColumns] = {};
  Output output_ = Output::kUtf8TrueColour;
  int rows_ = kTextModeRows;
  bool spare_corner_ = false;
  bool visible_only_ = false;
  uint32_t standard_[16] = {};  // the 16 text colours at the default palette
  bool valid_ = false;
  // The cursor as last drawn.
  bool cursor_known_ = false;
  bool cursor_visible_ = false;
  int cursor_style_ = 0;
  uint8_t cursor_row_ = 0;
  uint8_t cursor_column_ = 0;
};

}  // namespace term
