#include "content/formats/psf.h"

#include <cstddef>

namespace formats {
namespace {

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// PSF1: magic 36 04, mode, glyph height. Mode bit 0: 512 glyphs instead of
// 256; bit 1: a Unicode table follows the bitmaps (UCS-2 values per glyph,
// FFFF ends a glyph's list, FFFE starts a sequence of combining values).
bool ParsePsf1(const std::vector<uint8_t>& d, PsfFont* font, std::string* reason) {
  font->glyph_count = (d[2] & 1) ? 512 : 256;
  font->width = 8;
  font->height = d[3];
  font->has_table = (d[2] & 2) != 0;
  size_t at = 4 + static_cast<size_t>(font->glyph_count) * font->height;
  if (d.size() < at) {
    *reason = "the font is cut short";
    return false;
  }
  font->glyphs.assign(d.begin() + 4, d.begin() + static_cast<long>(at));
  font->glyph_of.clear();
  if (!font->has_table) return true;
  for (int g = 0; g < font->glyph_count && at + 1 < d.size(); ++g) {
    bool in_sequence = false;
    while (at + 1 < d.size()) {
      const uint32_t u = d[at] | d[at + 1] << 8;
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) in_sequence = true;
      // The first glyph listed for a code point is the one that shows it.
      if (!in_sequence) font->glyph_of.emplace(u, g);
    }
  }
  return true;
}

// PSF2: a 32-byte little-endian header (magic, version, header size, flags,
// glyph count, bytes a glyph, height, width); flag bit 0: a Unicode table of
// UTF-8 strings follows, FF ends a glyph's list, FE starts a sequence.
bool ParsePsf2(const std::vector<uint8_t>& d, PsfFont* font, std::string* reason) {
  const size_t header = Le32(d, 8);
  const uint32_t count = Le32(d, 16), glyph_bytes = Le32(d, 20);
  font->height = static_cast<int>(Le32(d, 24));
  font->width = static_cast<int>(Le32(d, 28));
  font->has_table = (Le32(d, 12) & 1) != 0;
  if (font->width < 1 || font->width > 8 || font->height < 1 || font->height > 255 ||
      glyph_bytes != static_cast<uint32_t>(font->height) || count == 0 || count > 65536) {
    *reason = "its glyphs are " + std::to_string(font->width) + "x" + std::to_string(font->height) +
              ", wider than 8 pixels or of no size";
    return false;
  }
  font->glyph_count = static_cast<int>(count);
  size_t at = header + size_t{count} * glyph_bytes;
  if (header < 32 || d.size() < at) {
    *reason = "the font is cut short";
    return false;
  }
  font->glyphs.assign(d.begin() + static_cast<long>(header), d.begin() + static_cast<long>(at));
  font->glyph_of.clear();
  if (!font->has_table) return true;
  for (int g = 0; g < font->glyph_count && at < d.size(); ++g) {
    bool in_sequence = false;
    while (at < d.size() && d[at] != 0xFF) {
      if (d[at] == 0xFE) {
        in_sequence = true;
        ++at;
        continue;
      }
      // One UTF-8 character.
      uint32_t u = d[at];
      int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
      u &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
      for (++at; more > 0 && at < d.size(); --more, ++at) u = u << 6 | (d[at] & 0x3F);
      if (!in_sequence) font->glyph_of.emplace(u, g);
    }
    ++at;
  }
  return true;
}

}  // namespace

bool ParsePsf(const std::vector<uint8_t>& d, PsfFont* font, std::string* reason) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04 && d[3] != 0) return ParsePsf1(d, font, reason);
  if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) return ParsePsf2(d, font, reason);
  *reason = d.size() >= 2 && d[0] == 0x1F && d[1] == 0x8B
                ? "a gzip-compressed font: unpack it first (gunzip)"
                : "not a PSF console font (version 1 or 2)";
  return false;
}

}  // namespace formats
