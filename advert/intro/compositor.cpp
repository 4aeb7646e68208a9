// The frame compositor: smoke plus text level, divided by 4, is the palette
// index of every window pixel that the pictures do not cover.
#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "platform/video.h"

namespace {

constexpr uint16_t kWidth = kScreenWidth;
// The window's rows 25..41 are masked by TopPicture, rows from 145 on by
// CornerPicture (row 145 only from column 235 on).
constexpr uint16_t kTopFirstRow = kTopPictureFirstRow;
constexpr uint16_t kCornerFirstRow = kCornerPictureFirstRow;

// (s + l) / 4 without leaving 8 bits, so that the row loops run as byte
// vectors: the quarters of s and l plus the carry of their remainders. The
// text pages only ever make levels that are multiples of 4; for those the
// caller passes l / 4 already (kQuartered) and the carry is always 0.
template <bool kQuartered>
inline uint8_t Shade(uint8_t s, uint8_t l) {
  if (kQuartered) return static_cast<uint8_t>((s >> 2) + l);
  return static_cast<uint8_t>((s >> 2) + (l >> 2) + (((s & 3) + (l & 3)) >> 2));
}

// One window row of 320 pixels. `mask` (indexed by column) is null where
// nothing is masked; a picture pixel that is not 0 keeps what the framebuffer
// holds. While a page fades every shown text pixel shows at `level`, and the
// result tells whether there was one; otherwise text below 48 shows at
// `level` and a finished line at 48 (`finished`, quartered like `level`).
template <bool kFading, bool kQuartered>
inline bool CompositeRow(uint8_t* __restrict out, const uint8_t* __restrict smoke,
                         const uint8_t* __restrict text, const uint8_t* __restrict mask,
                         uint8_t level, uint8_t finished) {
  uint8_t shown_text = 0;
  if (mask == nullptr) {
    for (uint16_t x = 0; x < kWidth; ++x) {
      const uint8_t t = text[x];
      if (kFading) shown_text |= t;
      const uint8_t l = kFading || t < kFinishedLevel ? level : finished;
      out[x] = Shade<kQuartered>(smoke[x], t == 0 ? uint8_t{0} : l);
    }
  } else {
    for (uint16_t x = 0; x < kWidth; ++x) {
      const uint8_t t = text[x];
      // All ones where the picture covers the pixel.
      const uint8_t keep = static_cast<uint8_t>(mask[x] == 0 ? 0 : 0xFF);
      if (kFading) shown_text |= static_cast<uint8_t>(t & ~keep);
      const uint8_t l = kFading || t < kFinishedLevel ? level : finished;
      const uint8_t value = Shade<kQuartered>(smoke[x], t == 0 ? uint8_t{0} : l);
      out[x] = static_cast<uint8_t>((value & ~keep) | (out[x] & keep));
    }
  }
  return shown_text != 0;
}

template <bool kFading, bool kQuartered>
bool CompositeWindow(uint8_t level, uint8_t finished) {
  uint8_t* out = VideoFramebuffer() + kWidth * kWindowFirstRow;
  const uint8_t* smoke = SmokeField + kSmokeShownOffset;
  const uint8_t* text = TextLayer + kWidth * kWindowFirstRow;
  // Row 145 is masked only from column 235 on.
  uint8_t first_corner_row[kWidth];
  for (uint16_t x = 0; x < kWidth; ++x) {
    first_corner_row[x] = x < kCornerMaskFirstColumn ? 0 : CornerPicture[x];
  }
  bool shown_text = false;
  for (uint16_t y = kWindowFirstRow; y < kWindowFirstRow + kWindowRows;
       ++y, out += kWidth, smoke += kSmokeRowBytes, text += kWidth) {
    const uint8_t* mask = nullptr;
    if (y <= kTopMaskLastRow) {
      mask = TopPicture + kWidth * (y - kTopFirstRow);
    } else if (y == kCornerFirstRow) {
      mask = first_corner_row;
    } else if (y > kCornerFirstRow) {
      mask = CornerPicture + kWidth * (y - kCornerFirstRow);
    }
    shown_text |= CompositeRow<kFading, kQuartered>(out, smoke, text, mask, level, finished);
  }
  return shown_text;
}

template <bool kFading>
bool CompositeWindow(uint8_t level) {
  if (level % 4 == 0) {
    return CompositeWindow<kFading, true>(level / 4, kFinishedLevel / 4);
  }
  return CompositeWindow<kFading, false>(level, kFinishedLevel);
}

}  // namespace

void CompositeFrame() {
  if (PageFading) {
    // Every shown text pixel sets TextBrightness to PageTimer and shows at it.
    const uint8_t level = static_cast<uint8_t>(PageTimer);
    if (CompositeWindow<true>(level)) TextBrightness = level;
  } else {
    CompositeWindow<false>(TextBrightness);
  }
}
