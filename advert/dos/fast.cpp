// SeedSmoke, DiffuseSmoke and CompositeFrame of the DOS build: the frame
// logic of the portable core around the hand-written loops of fast.S.
// fast_hooks.cpp makes them the program's SeedSmoke, DiffuseSmoke and
// CompositeFrame.
#include <cstdint>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "advert/dos/fast.h"
#include "platform/video.h"

extern "C" {
void DosSeedCells(uint8_t* first, uint32_t runs);
void DosDiffuseCells(uint8_t* first, uint8_t* end, uint32_t band_up);
void DosQuarterCells(uint32_t* out, const uint32_t* cells, uint32_t dwords);
void DosCompositeSpan(uint8_t* out, const uint8_t* quarters, const uint8_t* text,
                      const uint8_t* smoke, uint32_t dwords);
uint32_t DosCompositeMasked(uint8_t* out, const uint8_t* smoke, const uint8_t* text,
                            const uint8_t* mask, uint32_t groups);
// A 16-bit load of two cells, lo + 256 hi, as lo + 65536 hi: both cells in
// lanes wide enough for a sum of five.
uint32_t dos_pair_spread[65536];
// Per frame: the level of each text value, for the pixel-by-pixel paths.
uint8_t compose_levels[256];
// Per frame, for the text groups of DosCompositeSpan (fast.S).
extern uint32_t compose_test_mask, compose_low, compose_high, compose_text;
}

namespace {

constexpr uint16_t kWidth = kScreenWidth;
constexpr uint16_t kGroups = kWidth / 4;
constexpr uint16_t kTopFirstRow = kTopPictureFirstRow;
constexpr uint16_t kCornerFirstRow = kCornerPictureFirstRow;
// The smoke under the window: its 150 rows of 80 cells, 320 bytes each from
// its row's start, so the last row reaches 240 bytes further.
constexpr uint16_t kShownBytes = (kWindowRows - 1) * kSmokeRowBytes + kWidth;
// Quartered in steps of 32 bytes (still within the field).
constexpr uint16_t kQuarteredBytes = (kShownBytes + 31) / 32 * 32;
static_assert(kSmokeShownOffset + kQuarteredBytes <= kSmokeFieldBytes);

// Each window row as runs of groups of four pixels: groups no picture pixel
// covers (kOpen), groups partly covered (kMixed); groups wholly covered are
// left out.
enum RunKind : uint8_t { kOpen, kMixed };
struct Run {
  uint8_t first;
  uint8_t groups;
  RunKind kind;
};
constexpr uint8_t kMaxRuns = 12;
struct RowRuns {
  const uint8_t* mask;
  uint8_t count;
  Run runs[kMaxRuns];
};

uint8_t g_first_corner_row[kWidth];
RowRuns g_rows[kWindowRows];
uint32_t g_quarters[kQuarteredBytes / 4];

const uint8_t* MaskOfRow(uint16_t y) {
  if (y <= kTopMaskLastRow) return TopPicture + kWidth * (y - kTopFirstRow);
  if (y == kCornerFirstRow) return g_first_corner_row;
  if (y > kCornerFirstRow) return CornerPicture + kWidth * (y - kCornerFirstRow);
  return nullptr;
}

void PrepareRow(RowRuns& row, const uint8_t* mask) {
  row.count = 0;
  for (uint8_t g = 0; g < kGroups; ++g) {
    uint8_t covered = 0;
    for (uint8_t i = 0; i < 4; ++i)
      covered = static_cast<uint8_t>(covered + (mask[4 * g + i] != 0));
    if (covered == 4) continue;
    const RunKind kind = covered == 0 ? kOpen : kMixed;
    Run* last = row.count != 0 ? &row.runs[row.count - 1] : nullptr;
    if (last != nullptr && last->kind == kind && last->first + last->groups == g) {
      ++last->groups;
    } else if (row.count < kMaxRuns) {
      row.runs[row.count++] = Run{g, 1, kind};
    } else {
      // Too many runs: the whole row pixel by pixel.
      row.count = 1;
      row.runs[0] = Run{0, kGroups, kMixed};
      return;
    }
  }
}

void Prepare() {
  uint32_t* spread = dos_pair_spread;
  for (uint32_t hi = 0; hi < 256; ++hi) {
    for (uint32_t lo = 0; lo < 256; ++lo) *spread++ = lo | hi << 16;
  }
  for (uint16_t x = 0; x < kWidth; ++x) {
    g_first_corner_row[x] = x < kCornerMaskFirstColumn ? 0 : CornerPicture[x];
  }
  for (uint16_t y = kWindowFirstRow; y < kWindowFirstRow + kWindowRows; ++y) {
    RowRuns& row = g_rows[y - kWindowFirstRow];
    const uint8_t* mask = MaskOfRow(y);
    row.mask = mask;
    if (mask == nullptr) {
      row.count = 1;
      row.runs[0] = Run{0, kGroups, kOpen};
    } else {
      PrepareRow(row, mask);
    }
  }
}

// The tables are made at program start (.init_array), not in the first loop
// frame, which they would make two retraces long.
struct Tables {
  Tables() { Prepare(); }
} g_tables;

}  // namespace

void DosFastSeedSmoke() {
  DosSeedCells(SmokeField + kSmokeRowBytes, 1760);
}

void DosFastDiffuseSmoke() {
  // Rows 1..154 (band 0) without the band-up term, rows 155..618 with it.
  DosDiffuseCells(SmokeField + kSmokeRowBytes, SmokeField + kSmokeBandBytes, 0);
  DosDiffuseCells(SmokeField + kSmokeBandBytes, SmokeField + (kSmokeRows - 1) * kSmokeRowBytes, 1);
}

void DosFastCompositeFrame() {
  // The text level of each text-layer value: 0 shows no text; while a page
  // fades every other value shows at PageTimer, otherwise a finished line
  // (48 and up) at 48 and the line being drawn at TextBrightness.
  const bool fading = PageFading != 0;
  const uint8_t level = fading ? static_cast<uint8_t>(PageTimer) : TextBrightness;
  __builtin_memset(compose_levels, level, sizeof compose_levels);
  if (!fading) {
    __builtin_memset(compose_levels + kFinishedLevel, kFinishedLevel,
                     sizeof compose_levels - kFinishedLevel);
  }
  compose_levels[0] = 0;
  // A level that is a multiple of 4 adds its quarter to the smoke's quarter
  // exactly, which the four-lane path of DosCompositeSpan relies on; any
  // other level sends every text group pixel by pixel.
  if (level % 4 == 0) {
    compose_test_mask = 0x80808080u;
    compose_low = level / 4u;
    compose_high = fading ? 0u : static_cast<uint32_t>(kFinishedLevel / 4 - level / 4);
  } else {
    compose_test_mask = 0xFFFFFFFFu;
  }
  compose_text = 0;
  DosQuarterCells(g_quarters, reinterpret_cast<const uint32_t*>(SmokeField + kSmokeShownOffset),
                  kQuarteredBytes / 4);
  uint8_t* out = VideoFramebuffer() + kWidth * kWindowFirstRow;
  const uint8_t* quarters = reinterpret_cast<const uint8_t*>(g_quarters);
  const uint8_t* smoke = SmokeField + kSmokeShownOffset;
  const uint8_t* text = TextLayer + kWidth * kWindowFirstRow;
  uint32_t shown_text = 0;
  for (uint16_t y = 0; y < kWindowRows;
       ++y, out += kWidth, quarters += kSmokeRowBytes, smoke += kSmokeRowBytes, text += kWidth) {
    const RowRuns& row = g_rows[y];
    for (uint8_t r = 0; r < row.count; ++r) {
      const Run& run = row.runs[r];
      const uint16_t x = static_cast<uint16_t>(4 * run.first);
      if (run.kind == kOpen) {
        DosCompositeSpan(out + x, quarters + x, text + x, smoke + x, run.groups);
      } else {
        shown_text |= DosCompositeMasked(out + x, smoke + x, text + x, row.mask + x, run.groups);
      }
    }
  }
  shown_text |= compose_text;
  if (fading && shown_text != 0) TextBrightness = level;
}
