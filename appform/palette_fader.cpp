#include "appform/palette_fader.h"

#include "platform/port.h"
#include "platform/retrace.h"
#include "platform/video.h"

namespace {

// Components are 6 bits wide, so 64 single steps reach any target.
constexpr uint8_t kFadeSteps = 64;

}  // namespace

uint8_t SavedPalette[768];

DacEntry ReadDacEntry(uint8_t index) {
  PortOut(kDacReadIndexPort, index);
  DacEntry entry;
  entry.Red = PortIn(kDacDataPort);
  entry.Green = PortIn(kDacDataPort);
  entry.Blue = PortIn(kDacDataPort);
  return entry;
}

void WriteDacEntry(uint8_t index, DacEntry entry) {
  PortOut(kDacWriteIndexPort, index);
  PortOut(kDacDataPort, entry.Red);
  PortOut(kDacDataPort, entry.Green);
  PortOut(kDacDataPort, entry.Blue);
}

void SavePalette() {
  for (uint16_t index = 0; index < 256; ++index) {
    DacEntry entry = ReadDacEntry(static_cast<uint8_t>(index));
    SavedPalette[index * 3 + 0] = entry.Red;
    SavedPalette[index * 3 + 1] = entry.Green;
    SavedPalette[index * 3 + 2] = entry.Blue;
  }
}

void FadeOut() {
  for (uint8_t step = 0; step < kFadeSteps; ++step) {
    WaitRetrace();
    // Entry 0 is the border and the black background: never touched.
    for (uint16_t index = 1; index < 256; ++index) {
      DacEntry entry = ReadDacEntry(static_cast<uint8_t>(index));
      if (entry.Red > 0) --entry.Red;
      if (entry.Green > 0) --entry.Green;
      if (entry.Blue > 0) --entry.Blue;
      WriteDacEntry(static_cast<uint8_t>(index), entry);
    }
  }
}

void FadeIn() {
  for (uint8_t step = 0; step < kFadeSteps; ++step) {
    WaitRetrace();
    for (uint16_t index = 0; index < 256; ++index) {
      DacEntry entry = ReadDacEntry(static_cast<uint8_t>(index));
      const uint8_t* saved = &SavedPalette[index * 3];
      if (entry.Red < saved[0]) ++entry.Red;
      if (entry.Green < saved[1]) ++entry.Green;
      if (entry.Blue < saved[2]) ++entry.Blue;
      WriteDacEntry(static_cast<uint8_t>(index), entry);
    }
  }
}

// Cursor shape: start and end scan line within the character cell. A start
// line below the cell (20 on the 16-line cell) draws no cursor at all.
void ShowCursor() {
  VideoSetCursorShape(6, 7);
}
void HideCursor() {
  VideoSetCursorShape(0x14, 0);
}

// Mode 3 reloads the default colours and cursor shape and clears the screen.
void SetTextMode() {
  VideoSetMode(kTextMode);
}
