// The console service of the form on DOS: text written straight into the
// colour text buffer at a cursor of our own, the BIOS cursor following it;
// keys from the BIOS keyboard service; delays from the BIOS wait service.
#include <cstdint>

#include "platform/console.h"
#include "platform/dos/dos.h"
#include "platform/video.h"

namespace {

constexpr uint8_t kColumns = kTextModeColumns;
constexpr uint8_t kRows = kTextModeRows;

uint8_t g_column = 0;  // 0-based
uint8_t g_row = 0;
uint8_t g_attribute = 0x07;
bool g_scan_pending = false;
uint8_t g_pending_scan = 0;

void SyncCursor() {
  VideoSetCursorPosition(0, g_row, g_column);
}

void NextLine() {
  g_column = 0;
  if (g_row < kRows - 1) {
    ++g_row;
    return;
  }
  // Scroll the screen up one row; the new last row is blank in the current
  // colours.
  uint8_t* text = VideoTextBuffer();
  for (uint16_t i = 0; i < (kRows - 1) * kColumns * 2; ++i) text[i] = text[i + kColumns * 2];
  for (uint16_t i = (kRows - 1) * kColumns * 2; i < kRows * kColumns * 2; i += 2) {
    text[i] = 0x20;
    text[i + 1] = g_attribute;
  }
}

}  // namespace

void ConsoleGoto(uint8_t column, uint8_t row) {
  g_column = static_cast<uint8_t>(column - 1);
  g_row = static_cast<uint8_t>(row - 1);
  SyncCursor();
}

void ConsoleForeground(uint8_t colour) {
  g_attribute = static_cast<uint8_t>((g_attribute & 0xF0) | (colour & 0x0F));
}

void ConsoleBackground(uint8_t colour) {
  g_attribute = static_cast<uint8_t>((g_attribute & 0x0F) | ((colour & 0x07) << 4));
}

uint16_t ConsoleWrite(const uint8_t* text, uint16_t length) {
  uint8_t* screen = VideoTextBuffer();
  for (uint16_t i = 0; i < length; ++i) {
    uint8_t ch = text[i];
    if (ch == 8) {
      if (g_column > 0) --g_column;
      continue;
    }
    uint16_t cell = static_cast<uint16_t>((g_row * kColumns + g_column) * 2);
    screen[cell] = ch;
    screen[cell + 1] = g_attribute;
    if (++g_column == kColumns) NextLine();
  }
  SyncCursor();
  return 0;  // display memory cannot refuse a write
}

uint16_t ConsoleLineEnd() {
  NextLine();
  SyncCursor();
  return 0;
}

uint8_t ConsoleGetKey() {
  if (g_scan_pending) {
    g_scan_pending = false;
    return g_pending_scan;
  }
  // INT 16h AH=00h: AL = character, AH = scan code; AL = 0 for a function,
  // cursor or Alt key.
  dos_regs = DosRegisters{};
  DosCallInt16();
  uint8_t ascii = static_cast<uint8_t>(dos_regs.eax);
  if (ascii == 0) {
    g_scan_pending = true;
    g_pending_scan = static_cast<uint8_t>(dos_regs.eax >> 8);
  }
  return ascii;
}

void ConsoleDelay(uint16_t delay_ms) {
  // INT 15h AH=86h: wait CX:DX microseconds.
  uint32_t us = static_cast<uint32_t>(delay_ms) * 1000;
  dos_regs = DosRegisters{};
  dos_regs.eax = 0x8600;
  dos_regs.ecx = us >> 16;
  dos_regs.edx = us & 0xFFFF;
  DosCallInt15();
  if ((dos_regs.flags & kCarryFlag) == 0) return;
  // No wait service: count BIOS timer ticks (54.9 ms each), rounding up.
  volatile uint32_t* ticks = Linear<volatile uint32_t>(0x46C);
  uint32_t wait = (static_cast<uint32_t>(delay_ms) * 10 + 548) / 549;
  uint32_t start = *ticks;
  while (*ticks - start < wait) {
  }
}
