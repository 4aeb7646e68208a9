#include "content/formats/psf.h"

#include <zlib.h>

namespace formats {

bool LoadPsf(const std::string& path, PsfFont* font, std::string* error) {
  // gzread reads a plain file as it is.
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::vector<uint8_t> d;
  uint8_t buffer[4096];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) d.insert(d.end(), buffer, buffer + n);
  const bool read_ok = n == 0;
  gzclose(in);
  if (!read_ok) {
    *error = path + ": cannot read";
    return false;
  }
  // PSF1: magic 36 04, mode, glyph height. Mode bit 0: 512 glyphs instead of
  // 256; bit 1: a Unicode table follows the bitmaps (UCS-2 values per glyph,
  // FFFF ends a glyph's list, FFFE starts a sequence of combining values).
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04 || d[3] == 0) {
    *error = path + ": not a PSF1 console font";
    return false;
  }
  font->glyph_count = (d[2] & 1) ? 512 : 256;
  font->height = d[3];
  font->has_table = (d[2] & 2) != 0;
  size_t at = 4 + static_cast<size_t>(font->glyph_count) * font->height;
  if (d.size() < at) {
    *error = path + ": the font is cut short";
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

}  // namespace formats
