// BIOS video service (INT 10h) and the display memory.
//
//   VideoSetMode           AH=00h, AL=mode (0x13: 320x200x256, 0x03: 80x25 text)
//   VideoSetCursorShape    AH=01h, CH=start line, CL=end line
//   VideoSetCursorPosition AH=02h, BH=page, DH=row, DL=column (0-based)
//   VideoSelectScanLines   AH=12h, BL=30h, AL=0 (200), 1 (350) or 2 (400 lines);
//                          takes effect at the next text mode set
//   VideoLoadRomFont8x14   AX=1111h, BL=block: loads the ROM 8x14 set and
//                          recomputes the number of text rows
#pragma once

#include <cstdint>

// The two modes' screens: mode 13h is 320 x 200 pixels of one byte each;
// mode 3 is 80 x 25 cells of a character and an attribute, row by row.
constexpr uint16_t kMode13hWidth = 320;
constexpr uint16_t kMode13hHeight = 200;
constexpr uint8_t kTextModeColumns = 80;
constexpr uint8_t kTextModeRows = 25;
constexpr uint16_t kTextModeRowBytes = kTextModeColumns * 2;                  // 160
constexpr uint16_t kTextModeScreenBytes = kTextModeRowBytes * kTextModeRows;  // 4,000
// VideoSetMode's numbers for the two.
constexpr uint8_t kGraphicsMode = 0x13;
constexpr uint8_t kTextMode = 0x03;

void VideoSetMode(uint8_t mode);
void VideoSetCursorShape(uint8_t start_line, uint8_t end_line);
void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
void VideoSelectScanLines(uint8_t code);
void VideoLoadRomFont8x14(uint8_t block);

// Segment A000h, offset 0: the mode 13h framebuffer (64,000 bytes used).
uint8_t* VideoFramebuffer();
// Segment B800h, offset 0: the colour text buffer, character then attribute.
uint8_t* VideoTextBuffer();
