// The data that advert carries inside itself. Everything is constant except
// the palette, which the shut-down fade lowers in place.
//
// All of it is one block, IntroAssets, so that a finished ADVERT.EXE can be
// given other content by overwriting the block's bytes in the file (the
// advert maker, makeadvert, content/): no compiler or linker is needed. The
// block's layout is the same on every build (little-endian, only bytes and
// 16-bit fields at even offsets), so its bytes are also the intro's content
// file for the web page. The core reads the assets through the names below,
// which are aliases into the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "advert/intro/intro.h"

// kFontGlyphs glyphs of 8x12 pixels. Table entry c is the byte offset of code c's
// bitmap in Bitmaps; a bitmap is 12 rows of 8 bytes, 0 background.
struct GlyphFontData {
  uint16_t Table[256];
  uint8_t Bitmaps[kFontGlyphs * kGlyphBytes];
};

// The largest module the block holds: room for a song of about ten full
// patterns, while ADVERT.EXE stays below 100 KB.
constexpr uint16_t kModuleCapacity = 32768;

// "TRB-ADVERT-DATA" and a 0: the maker finds the block in ADVERT.EXE by it.
constexpr uint8_t kAssetBlockMagic[16] = {'T', 'R', 'B', '-', 'A', 'D', 'V', 'E',
                                          'R', 'T', '-', 'D', 'A', 'T', 'A', 0};
constexpr uint16_t kAssetBlockVersion = 1;

struct IntroAssetBlock {
  uint8_t Magic[16];                    // kAssetBlockMagic
  uint16_t Version;                     // kAssetBlockVersion
  uint16_t ModuleCapacity;              // kModuleCapacity
  uint16_t ModuleSize;                  // bytes of Module in use, 18..kModuleCapacity
  uint16_t Reserved[5];                 // 0
  uint8_t Palette[768];                 // the working palette (DacPalette)
  uint8_t StartPalette[768];            // its start value (BuiltInPalette), equal to it
  uint8_t EndScreen[4000];              // an 80x25 text screen
  GlyphFontData Font;                   // GlyphFont
  uint8_t Top[kTopPictureBytes];        // TopPicture
  uint8_t Corner[kCornerPictureBytes];  // CornerPicture
  uint8_t Text[kTextStreamCapacity];    // TextStream, then 0s
  uint8_t Module[kModuleCapacity];      // ModuleImage, 0 after ModuleSize bytes
};
static_assert(offsetof(IntroAssetBlock, Palette) == 32);
static_assert(sizeof(IntroAssetBlock) ==
              32 + 768 * 2 + 4000 + 7904 + 11520 + 17600 + 934 + kModuleCapacity);
// The layout of version 1: a change to a size above changes kAssetBlockVersion.
static_assert(kAssetBlockVersion == 1);

extern IntroAssetBlock IntroAssets;

// 256 entries of red, green, blue, 0..63 each.
inline constexpr uint8_t (&DacPalette)[768] = IntroAssets.Palette;
// DacPalette's start value, which the fade leaves alone.
inline constexpr const uint8_t (&BuiltInPalette)[768] = IntroAssets.StartPalette;
// An 80x25 text screen: character, attribute; row by row.
inline constexpr const uint8_t (&EndScreen)[4000] = IntroAssets.EndScreen;
inline constexpr const GlyphFontData& GlyphFont = IntroAssets.Font;
// Framebuffer rows 6..41 and 145..199, 320 bytes a row.
inline constexpr const uint8_t (&TopPicture)[kTopPictureBytes] = IntroAssets.Top;
inline constexpr const uint8_t (&CornerPicture)[kCornerPictureBytes] = IntroAssets.Corner;
inline constexpr const uint8_t (&TextStream)[kTextStreamCapacity] = IntroAssets.Text;
// The song, a RAD version 1.0 module of ModuleImageSize bytes.
inline constexpr const uint8_t (&ModuleImage)[kModuleCapacity] = IntroAssets.Module;
inline constexpr const uint16_t& ModuleImageSize = IntroAssets.ModuleSize;
