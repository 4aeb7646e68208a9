#include "platform/term/render.h"

#include <cstdio>

#include "platform/pc/ansi_colour.h"
#include "platform/pc/colour.h"
#include "platform/pc/cp437.h"

namespace term {
namespace {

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

// A colour that does not show in a cell (a blank's foreground, a full
// block's background): any will do.
constexpr uint32_t kUnseen = 0xFF000000u;

bool Blank(uint32_t glyph) {
  return glyph == ' ' || glyph == 0 || glyph == 0xA0;
}

// The 24-bit SGR parameters of one colour: 38 foreground, 48 background.
void AppendRgb(std::string& out, int which, uint32_t rgb) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d;2;%u;%u;%u", which, rgb >> 16, (rgb >> 8) & 0xFF,
                rgb & 0xFF);
  out += buffer;
}

}  // namespace

ScreenRenderer::ScreenRenderer(Output output, int rows, bool spare_corner)
    : output_(output),
      rows_(rows < 1 ? 1 : (rows > kTextModeRows ? kTextModeRows : rows)),
      spare_corner_(spare_corner) {
  pc::Dac dac;
  dac.LoadDefaultTextPalette();
  for (uint8_t c = 0; c < 16; ++c) standard_[c] = pc::TextColourRgb(dac.Entries(), c);
}

void ScreenRenderer::Invalidate() {
  valid_ = false;
  cursor_known_ = false;
}

void ScreenRenderer::TextPalette(const pc::Dac& dac, uint32_t* palette) const {
  // In 16 colours a cell's colour is a text colour number, 0..15: the one
  // whose standard colour lies nearest to what the DAC shows now.
  const bool ansi16 = output_ == Output::kCp437Ansi16;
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
}

void ScreenRenderer::Render(const pc::Video& video, const pc::Dac& dac, std::string& out) {
  const bool ansi16 = output_ == Output::kCp437Ansi16;
  uint32_t palette[16];
  TextPalette(dac, palette);
  bool moved = true;   // the terminal's cursor is not where the next cell goes
  int drawn_row = -1;  // where the cursor is after the last cell drawn
  int drawn_column = 0;
  bool pen_known = false;
  uint32_t pen_fg = 0, pen_bg = 0;
  char buffer[64];
  for (int row = 0; row < rows_; ++row) {
    moved = true;
    for (int column = 0; column < kTextModeColumns; ++column) {
      int index = row * kTextModeColumns + column;
      if (spare_corner_ && row == rows_ - 1 && column == kTextModeColumns - 1) continue;
      uint8_t ch = video.text[index * 2];
      uint8_t attr = video.text[index * 2 + 1];
      // Bit 7 of the attribute is the blink bit, not part of the background.
      Cell cell{pc::Cp437ToUnicode(ch), palette[attr & 0x0F], palette[(attr >> 4) & 0x07]};
      if (visible_only_ && !ansi16) {
        if (Blank(cell.glyph)) cell.fg = kUnseen;
        if (cell.glyph == 0x2588) cell.bg = kUnseen;  // the full block
      }
      if (valid_ && shown_[index] == cell) {
        moved = true;
        continue;
      }
      shown_[index] = cell;
      if (moved) {
        // Further along the row the cursor is: forward is shorter.
        if (visible_only_ && row == drawn_row && column > drawn_column) {
          std::snprintf(buffer, sizeof buffer, "\x1b[%dC", column - drawn_column);
        } else {
          std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row + 1, column + 1);
        }
        out += buffer;
        moved = false;
      }
      drawn_row = row;
      drawn_column = column + 1;
      if (visible_only_ && !ansi16) {
        const bool fg = cell.fg != kUnseen && (!pen_known || pen_fg != cell.fg);
        const bool bg = cell.bg != kUnseen && (!pen_known || pen_bg != cell.bg);
        if (fg || bg) {
          out += "\x1b[";
          if (fg) AppendRgb(out, 38, cell.fg);
          if (fg && bg) out += ';';
          if (bg) AppendRgb(out, 48, cell.bg);
          out += 'm';
        }
        // An unseen part leaves the pen as it was; an unknown pen stays
        // unknown in that part.
        if (fg) pen_fg = cell.fg;
        if (bg) pen_bg = cell.bg;
        if (!pen_known) {
          pen_known = true;
          if (!fg) pen_fg = kUnseen;
          if (!bg) pen_bg = kUnseen;
        }
      } else if (!pen_known || pen_fg != cell.fg || pen_bg != cell.bg) {
        if (ansi16) {
          // Bold gives the bright foregrounds; the background is one of 8.
          out += pc::AnsiSgr(static_cast<uint8_t>(cell.fg | (cell.bg << 4)), pc::AnsiBright::kBold);
        } else {
          std::snprintf(buffer, sizeof buffer, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", cell.fg >> 16,
                        (cell.fg >> 8) & 0xFF, cell.fg & 0xFF, cell.bg >> 16, (cell.bg >> 8) & 0xFF,
                        cell.bg & 0xFF);
          out += buffer;
        }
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
  valid_ = true;
  DrawCursor(video, pen_known, out);  // some cell was written: the cursor moved
}

void ScreenRenderer::DrawCursor(const pc::Video& video, bool drew, std::string& out) {
  const bool ansi16 = output_ == Output::kCp437Ansi16;
  char buffer[64];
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
