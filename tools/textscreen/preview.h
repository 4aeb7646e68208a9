// Pictures of text screens as a VGA shows them in 80-column text mode, for
// looking at the kit's screens without running the programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/formats/psf.h"

namespace textscreen {

// A console font with a Unicode table (formats::LoadPsf); glyphs are found by
// the code page 437 characters they show.
using ConsoleFont = formats::PsfFont;

// Writes rows of 80 cells (character code, attribute; 160 bytes a row) as an
// RGB PNG of 720 x rows * font height pixels, refusing a path that names one
// of `inputs`. On failure returns false, says why in `error` and leaves the
// earlier file at `png_path` as it was.
bool WritePreview(const ConsoleFont& font, const std::vector<uint8_t>& cells,
                  const std::string& png_path, const std::vector<std::string>& inputs,
                  std::string* error);

}  // namespace textscreen
