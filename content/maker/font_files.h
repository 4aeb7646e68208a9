// A font of the maker's own from an ordinary font file, in place of
// font.txt:
//   font.png  a grid of 8x12 cells, 16 a row: 128x96 for codes 0..127,
//             128x192 for 0..255, 128x72 for 32..127; ink lighter than
//             its background, or opaque on a transparent one
//   font.psf  a Linux console font, PSF 1 or 2 (not compressed)
//   font.bdf  an X11 bitmap font (ENCODING taken as Unicode)
// A PSF or BDF font's glyphs may be at most 8x10: each stands in its cell
// from row 1, rows 0 and 11 being the gap between lines. The characters are
// code page 437's; a glyph of a code the text never draws (its control
// codes, the space) is skipped, and one that inks the gaps (column 7, rows 0
// and 11) is left out and named in a note.
#pragma once

#include <string>
#include <vector>

#include "content/maker/maker.h"
#include "content/sources/asset_block.h"

namespace maker {

// The font file names, in the order a folder's files are listed.
const std::vector<std::string>& FontFileNames();

// Reads the font file `name` (one of FontFileNames) into `font`. False with
// the problem ("NAME: reason") when it is not such a font, is too big for
// the cell or gives no glyph at all.
bool ReadFontFile(const std::string& name, const Bytes& file, sources::Font* font,
                  Problems* problems, Problems* notes);

}  // namespace maker
