// The VGA's picture as pixels: the mode 13h framebuffer through the colour
// table, and the colour text screen drawn with the 8x14 code page 437 font,
// its attributes, blinking characters and the hardware cursor. Every
// runtime that shows pixels (the window, the browser, captures) draws
// through these.
//
// Pixels are 0x00RRGGBB words, rows top to bottom.
#pragma once

#include <cstdint>

#include "platform/pc/devices.h"
#include "platform/video.h"

namespace pc {

constexpr int kGraphicsWidth = kMode13hWidth;
constexpr int kGraphicsHeight = kMode13hHeight;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 14;
constexpr int kTextColumns = kTextModeColumns;
constexpr int kTextPixelWidth = kTextColumns * kGlyphWidth;  // 640

// The VGA counts frames for its blinking: the cursor shows for 8 frames
// and hides for 8 (frame rate / 16, 4.4 Hz at 70.086 Hz), a character
// whose attribute has bit 7 set shows for 16 frames and then shows only
// its background for 16 (frame rate / 32, 2.2 Hz).
constexpr uint64_t kCursorBlinkFrames = 16;
constexpr uint64_t kCharacterBlinkFrames = 32;

// The 256 x 14 bytes of the font: one byte per glyph row, bit 7 leftmost.
const uint8_t* Font8x14();

// The scan lines of a cell of `cell_height` lines that the cursor covers,
// from the BIOS's cursor shape (start line, end line as set by INT 10h
// function 01h). False when no cursor shows: bit 5 or 6 of the start line
// set, or the start below the end or below the cell. A shape given for the
// CGA's 8-line cell is scaled to the cell as the VGA BIOS's cursor
// emulation does: the default 6..7 becomes 12..13 in a 14-line cell.
bool CursorLines(uint8_t start_line, uint8_t end_line, int cell_height, int* first, int* last);

// Draws text rows [0, rows) of `video`'s text buffer into `pixels`
// (640 x rows * 14), colours from the 768-byte `dac`, as the display shows
// them in frame number `frame` (which sets the blink phases).
void DrawTextScreen(const Video& video, const uint8_t* dac, int rows, uint64_t frame,
                    uint32_t* pixels);

// The mode 13h framebuffer through the DAC: 320 x 200 pixels.
void DrawGraphicsScreen(const uint8_t* framebuffer, const uint8_t* dac, uint32_t* pixels);

}  // namespace pc
