// Linux console fonts (PSF version 1, gzip-compressed or plain), as the
// console-data package installs them: the font generator and the text
// screen pictures read them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace formats {

struct PsfFont {
  int height = 0;                    // rows of a glyph, one byte a row, bit 7 leftmost
  int glyph_count = 0;               // 256 or 512
  std::vector<uint8_t> glyphs;       // glyph_count * height bytes
  std::map<uint32_t, int> glyph_of;  // Unicode code point -> glyph (empty without a table)
  bool has_table = false;            // the font carries a Unicode table

  // The rows of glyph `glyph`.
  const uint8_t* Glyph(int glyph) const { return glyphs.data() + glyph * height; }
};

// Reads a PSF1 font. On failure returns false and says why in `error`
// ("PATH: not a PSF1 console font", "PATH: the font is cut short", ...).
bool LoadPsf(const std::string& path, PsfFont* font, std::string* error);

}  // namespace formats
