// DiffuseSmoke and CompositeFrame of the DOS build: the frame logic of the
// portable core around the hand-written loops of fast.S. fast_hooks.cpp
// makes them the program's DiffuseSmoke and CompositeFrame (the build links
// the core's own versions as weak symbols there).
#include <cstdint>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "advert/dos/fast.h"
#include "platform/video.h"

extern "C" {
void DosDiffuseCells(uint8_t* first, uint8_t* end, uint32_t band_up);
uint32_t DosCompositeRow(uint8_t* out, const uint8_t* smoke, const uint8_t* text,
                         const uint8_t* mask, const uint8_t* levels);
// x / 5 for every sum of five cells (at most 5 x 255).
uint8_t dos_div5[1276];
}

namespace {

constexpr uint16_t kWidth = kScreenWidth;
constexpr uint16_t kTopFirstRow = kTopPictureFirstRow;
constexpr uint16_t kCornerFirstRow = kCornerPictureFirstRow;

bool g_ready = false;
uint8_t g_first_corner_row[kWidth];
const uint8_t g_no_mask[kWidth] = {};
uint8_t g_levels[256];

void Prepare() {
  for (uint16_t i = 0; i < sizeof dos_div5; ++i) dos_div5[i] = static_cast<uint8_t>(i / 5);
  for (uint16_t x = 0; x < kWidth; ++x) {
    g_first_corner_row[x] = x < kCornerMaskFirstColumn ? 0 : CornerPicture[x];
  }
  g_ready = true;
}

}  // namespace

void DosFastDiffuseSmoke() {
  if (!g_ready) Prepare();
  // Rows 1..154 (band 0) without the band-up term, rows 155..618 with it.
  DosDiffuseCells(SmokeField + kSmokeRowBytes, SmokeField + kSmokeBandBytes, 0);
  DosDiffuseCells(SmokeField + kSmokeBandBytes, SmokeField + (kSmokeRows - 1) * kSmokeRowBytes, 1);
}

void DosFastCompositeFrame() {
  if (!g_ready) Prepare();
  // The text level of each text-layer value: 0 shows no text; while a page
  // fades every other value shows at PageTimer, otherwise a finished line
  // (48 and up) at 48 and the line being drawn at TextBrightness.
  const bool fading = PageFading != 0;
  const uint8_t level = fading ? static_cast<uint8_t>(PageTimer) : TextBrightness;
  g_levels[0] = 0;
  for (uint16_t t = 1; t < 256; ++t) {
    g_levels[t] = (!fading && t >= kFinishedLevel) ? kFinishedLevel : level;
  }
  uint8_t* out = VideoFramebuffer() + kWidth * kWindowFirstRow;
  const uint8_t* smoke = SmokeField + kSmokeShownOffset;
  const uint8_t* text = TextLayer + kWidth * kWindowFirstRow;
  uint32_t shown_text = 0;
  for (uint16_t y = kWindowFirstRow; y < kWindowFirstRow + kWindowRows;
       ++y, out += kWidth, smoke += kSmokeRowBytes, text += kWidth) {
    const uint8_t* mask = g_no_mask;
    if (y <= kTopMaskLastRow) {
      mask = TopPicture + kWidth * (y - kTopFirstRow);
    } else if (y == kCornerFirstRow) {
      mask = g_first_corner_row;
    } else if (y > kCornerFirstRow) {
      mask = CornerPicture + kWidth * (y - kCornerFirstRow);
    }
    shown_text |= DosCompositeRow(out, smoke, text, mask, g_levels);
  }
  if (fading && shown_text != 0) TextBrightness = level;
}
