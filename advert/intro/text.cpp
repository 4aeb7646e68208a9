// The text pages: the text stream drawn line by line into the text layer,
// each line faded in over 13 passes, each page and the stream faded out.
#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "platform/keyboard.h"

namespace {

constexpr uint16_t kLayerWidth = kScreenWidth;
constexpr uint8_t kLevelStep = 4;
constexpr uint8_t kLastLevel = kFinishedLevel;
constexpr int8_t kPageFadeFrom = 48;
constexpr int8_t kStreamFadeFrom = 64;

}  // namespace

uint8_t TextLayer[kTextLayerBytes];
uint16_t TextY = kTextFirstRow;
uint16_t TextPos = 0;
int8_t PageTimer = 46;
uint8_t PageFading = 0;
uint8_t TextBrightness = 0;

uint16_t DrawGlyph(uint8_t c, uint16_t x, uint16_t y) {
  const uint8_t* bitmap = GlyphFont.Bitmaps + GlyphFont.Table[c];
  uint8_t* pixel = TextLayer + kLayerWidth * y + x;
  const uint8_t level = TextBrightness;
  for (uint8_t row = 0; row < kTextGlyphRows;
       ++row, bitmap += kTextGlyphWidth, pixel += kLayerWidth) {
    for (uint8_t column = 0; column < kTextGlyphWidth; ++column) {
      if (bitmap[column] != 0) pixel[column] = level;
    }
  }
  return static_cast<uint16_t>(x + kTextGlyphWidth);
}

void TextStep() {
  if (PageTimer > 0) {
    PageTimer = static_cast<int8_t>(PageTimer - kLevelStep);
    return;
  }
  uint16_t x = 0;
  uint16_t y = TextY;
  uint16_t p = TextPos;
  if (PageFading) {
    PageFading = 0;
    for (uint16_t i = 0; i < kTextLayerBytes; ++i) TextLayer[i] = 0;
  }
  for (bool drawing = true; drawing;) {
    const uint8_t c = TextStream[p];
    switch (c) {
      case kStreamEnd:
        TextY = kTextFirstRow;
        PageFading = 1;
        PageTimer = kStreamFadeFrom;
        TextPos = 0;
        return;
      case kPageEnd:
        ++p;
        TextPos = p;
        TextY = kTextFirstRow;
        PageTimer = kPageFadeFrom;
        PageFading = 1;
        return;
      case kSpace:
        x = static_cast<uint16_t>(x + kTextGlyphWidth);
        ++p;
        break;
      case kLineEnd:
        x = 0;
        ++p;
        drawing = false;
        break;
      case kMoveDown:
        y = static_cast<uint16_t>(y + TextStream[p + 1]);
        x = 0;
        p = static_cast<uint16_t>(p + 2);
        break;
      default:
        x = DrawGlyph(c, x, y);
        ++p;
        // A waiting key cuts the pass short after one character.
        if (KeyWaiting()) drawing = false;
        break;
    }
  }
  // Level step. The pass drawn with the last level finishes the line; the
  // next frame is a pause, the one after that starts the next line.
  TextBrightness = static_cast<uint8_t>(TextBrightness + kLevelStep);
  if (TextBrightness > kLastLevel) {
    TextY = static_cast<uint16_t>(TextY + kTextLineHeight);
    TextBrightness = 0;
    TextPos = p;
    PageTimer = kLevelStep;
  }
}
