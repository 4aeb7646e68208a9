#include "platform/term/render.h"

#include <cstdio>

#include "platform/pc/colour.h"
#include "platform/pc/cp437.h"

namespace term {
namespace {

constexpr const uint8_t* kAnsiColour = pc::kAnsiColourOfText;

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += x * x;
  }
  return d;
}

// A code page 437 byte that a BBS client draws as a glyph: codes 0..31 and
// 127 are control bytes on the wire (Esc, CR, LF, BS, BEL...); the form's
// screens have none but blanks (0), drawn as spaces.
uint8_t WireByte(uint8_t code) {
  return code < 32 || code == 127 ? ' ' : code;
}

}  // namespace

ScreenRenderer::ScreenRenderer(Output output, int rows, bool spare_corner)
    : output_(output), rows_(rows < 1 ? 1 : (rows > 25 ? 25 : rows)), spare_corner_(spare_corner) {
  pc::Dac dac;
  dac.LoadDefaultTextPalette();
  for (uint8_t c = 0; c < 16; ++c) standard_[c] = pc::TextColourRgb(dac.Entries(), c);
}

void ScreenRenderer::Invalidate() {
  valid_ = false;
  cursor_known_ = false;
}

void ScreenRenderer::Render(const pc::Video& video, const pc::Dac& dac, std::string& out) {
  // In 16 colours a cell's colour is a text colour number, 0..15: the one
  // whose standard colour lies nearest to what the DAC shows now.
  const bool ansi16 = output_ == Output::kCp437Ansi16;
  uint32_t palette[16];
  for (uint8_t c = 0; c < 16; ++c) {
    palette[c] = pc::TextColourRgb(dac.Entries(), c);
    if (!ansi16) continue;
    uint32_t nearest = 0;
    for (uint8_t s = 1; s < 16; ++s) {
      if (Distance(palette[c], standard_[s]) < Distance(palette[c], standard_[nearest])) {
        nearest = s;
      }
    }
    palette[c] = nearest;
  }

  bool moved = true;  // the terminal's cursor is not where the next cell goes
  bool pen_known = false;
  uint32_t pen_fg = 0, pen_bg = 0;
  char buffer[64];
  for (int row = 0; row < rows_; ++row) {
    moved = true;
    for (int column = 0; column < 80; ++column) {
      int index = row * 80 + column;
      if (spare_corner_ && row == rows_ - 1 && column == 79) continue;
      uint8_t ch = video.text[index * 2];
      uint8_t attr = video.text[index * 2 + 1];
      // Bit 7 of the attribute is the blink bit, not part of the background.
      Cell cell{pc::Cp437ToUnicode(ch), palette[attr & 0x0F], palette[(attr >> 4) & 0x07]};
      if (valid_ && shown_[index] == cell) {
        moved = true;
        continue;
      }
      shown_[index] = cell;
      if (moved) {
        std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row + 1, column + 1);
        out += buffer;
        moved = false;
      }
      if (!pen_known || pen_fg != cell.fg || pen_bg != cell.bg) {
        if (ansi16) {
          // Bold gives the bright foregrounds; the background is one of 8.
          std::snprintf(buffer, sizeof buffer, "\x1b[0;%s3%d;4%dm", cell.fg >= 8 ? "1;" : "",
                        kAnsiColour[cell.fg & 7], kAnsiColour[cell.bg & 7]);
        } else {
          std::snprintf(buffer, sizeof buffer, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", cell.fg >> 16,
                        (cell.fg >> 8) & 0xFF, cell.fg & 0xFF, cell.bg >> 16, (cell.bg >> 8) & 0xFF,
                        cell.bg & 0xFF);
        }
        out += buffer;
        pen_known = true;
        pen_fg = cell.fg;
        pen_bg = cell.bg;
      }
      if (ansi16) {
        out += static_cast<char>(WireByte(ch));
      } else {
        out.append(buffer, pc::EncodeUtf8(cell.glyph, buffer));
      }
    }
  }
  bool drew = pen_known;  // some cell was written
  valid_ = true;

  // The CRT controller draws no cursor when its start line lies below the
  // character cell or after its end line. A cursor of half the cell or more
  // is shown as a block, a thinner one as an underline; both blink.
  bool visible = !(video.cursor_start & 0x20) && video.cursor_start <= video.cursor_end &&
                 video.cursor_start < video.char_height;
  int style = (video.cursor_end - video.cursor_start + 1) * 2 >= video.char_height ? 1 : 3;
  if (drew || !cursor_known_ || cursor_row_ != video.cursor_row ||
      cursor_column_ != video.cursor_column) {
    const int cursor_row = video.cursor_row < rows_ ? video.cursor_row : rows_ - 1;
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", cursor_row + 1, video.cursor_column + 1);
    out += buffer;
  }
  if (!cursor_known_ || visible != cursor_visible_) out += visible ? "\x1b[?25h" : "\x1b[?25l";
  // A classic BBS client has one cursor shape.
  if (visible && !ansi16 && (!cursor_known_ || style != cursor_style_)) {
    std::snprintf(buffer, sizeof buffer, "\x1b[%d q", style);
    out += buffer;
  }
  cursor_known_ = true;
  cursor_visible_ = visible;
  if (visible) cursor_style_ = style;
  cursor_row_ = video.cursor_row;
  cursor_column_ = video.cursor_column;
}

}  // namespace term
