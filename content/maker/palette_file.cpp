// The content's palette for paint programs: GIMP's .gpl (text, a name for
// each entry) and Photoshop's .act (768 bytes of colours, then the count and
// "no transparent entry"), each colour as the DAC shows it (8 bits).
#include <cstddef>
#include <cstdio>

#include "content/maker/maker.h"
#include "content/sources/asset_block.h"
#include "platform/pc/colour.h"

namespace maker {
namespace {

// What entry n is for.
std::string Role(int n) {
  using namespace sources::palette;
  if (n == 0) return "empty pixel, smoke and text (black)";
  if (n < kGradientLast) return "smoke and text";
  if (n == kGradientLast) return "smoke, text and both pictures";
  if (n == kUnusedBlack) return "black, unused";
  if (n == kCornerRed) return "corner picture (pure red)";
  if (n == kTopWhite) return "top picture, its border line (white)";
  if (n >= kCornerRampFirst && n < kCornerRampLast) return "corner picture";
  if (n == kCornerRampLast) return "corner picture (dark red)";
  if (n >= kPictureRampFirst && n <= kPictureRampLast) return "both pictures";
  if (n == kOutline) return "outline of both pictures (black)";
  if (n > kOutline && n <= kOutlineBlackLast) return "black, unused";
  if (n == kCornerWhite) return "corner picture, border lines (white)";
  return "free, unused by the advert";
}

}  // namespace

bool PaletteFile(const Content& content, PaletteFormat format, Bytes* out, Problems* problems) {
  // The palette the advert carries: palette.txt with the colours the
  // pictures read by their colours gave their free entries.
  Bytes block;
  if (!BuildBlock(content, &block, problems)) return false;
  const Bytes palette(block.begin() + offsetof(IntroAssetBlock, Palette),
                      block.begin() + offsetof(IntroAssetBlock, Palette) + 768);
  out->clear();
  if (format == PaletteFormat::kAct) {
    for (uint8_t v : palette) out->push_back(pc::Dac6To8(v));
    // The count (256, big-endian) and no transparent entry.
    out->insert(out->end(), {0x01, 0x00, 0xFF, 0xFF});
    return true;
  }
  std::string text = "GIMP Palette\nName: TRB advert\nColumns: 16\n#\n";
  for (int n = 0; n < 256; ++n) {
    char line[96];
    std::snprintf(line, sizeof line, "%3d %3d %3d\t%d: ", pc::Dac6To8(palette[3 * n]),
                  pc::Dac6To8(palette[3 * n + 1]), pc::Dac6To8(palette[3 * n + 2]), n);
    text += line + Role(n) + "\n";
  }
  out->assign(text.begin(), text.end());
  return true;
}

}  // namespace maker
