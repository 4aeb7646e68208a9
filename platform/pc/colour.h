// The VGA DAC's colour components are 6 bits (0..63); a display shows them
// as 0..255. The DAC's output voltage is linear in the value, so the 8-bit
// value is the rounded proportion: 63 -> 255, 32 -> 130, 0 -> 0.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t Dac6To8(uint8_t component) {
  return static_cast<uint8_t>(((component & 0x3F) * 255 + 31) / 63);
}

// The nearest 6-bit DAC value of an 8-bit component 0..255, for colours
// from outside (a PNG's): 255 -> 63, 130 -> 32.
constexpr uint8_t Dac8To6(int component) {
  return static_cast<uint8_t>((component * 63 + 127) / 255);
}

// The colour of DAC entry `entry` as 0x00RRGGBB, from the DAC's 768 bytes.
constexpr uint32_t DacRgb(const uint8_t* dac, uint8_t entry) {
  return static_cast<uint32_t>(Dac6To8(dac[entry * 3])) << 16 |
         static_cast<uint32_t>(Dac6To8(dac[entry * 3 + 1])) << 8 | Dac6To8(dac[entry * 3 + 2]);
}

// The DAC entry that text colour 0..15 shows through: the attribute
// controller's palette registers as a mode 3 set leaves them. Colours 0..5
// and 7 are entries 0..5 and 7, brown (6) is entry 20 (0x14), the bright
// colours 8..15 are entries 56..63.
constexpr uint8_t TextColourDacEntry(uint8_t colour) {
  constexpr uint8_t kPaletteRegisters[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                             0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  return kPaletteRegisters[colour & 15];
}

// ANSI's colour number (black, red, green, yellow, blue, magenta, cyan,
// white) of text colour 0..7 (IRGB in the CGA order: blue 1, green 2,
// red 4); the bright colours 8..15 take the same numbers. The map swaps red
// and blue, so it is its own inverse: ANSI colour n is text colour
// kAnsiColourOfText[n].
constexpr uint8_t kAnsiColourOfText[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Text colour 0..15 as the DAC shows it now, 0x00RRGGBB.
constexpr uint32_t TextColourRgb(const uint8_t* dac, uint8_t colour) {
  return DacRgb(dac, TextColourDacEntry(colour));
}

}  // namespace pc
