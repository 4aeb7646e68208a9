// The intro's two pictures from a content folder, made from any PNG.
//
// Each picture comes from one of two files:
//   top.png / corner.png            the whole picture (320x36 / 320x55)
//   top-logo.png / corner-logo.png  the logo alone, at most 134x36 / 79x55,
//                                   which the maker places (top: from
//                                   column 7, corner: ending at column 313,
//                                   both centred between the picture's first
//                                   and last row)
// A whole picture saved 8-bit indexed in the intro's order (its pixels are
// all entries its role may use, or its colour table is palette.txt's or the
// built-in palette) is read by those indices, whatever its own colour table
// says (a difference is a note). Any other PNG (RGB, RGBA, grey, any bit depth, an
// indexed one in another order) is read by its colours: transparent pixels
// (or, in a picture without transparency, black ones) are empty, the others
// take the nearest of the entries the role may use; the role's free entries
// are first given the picture's own colours (median cut, then refined), so
// the palette the advert carries holds them. The top picture shares its
// free entries with the corner: with a top picture read by its colours, the
// built-in corner is read by its colours too and keeps what the top leaves. The maker then draws
// the border line across the picture's empty pixels of that row, and the corner's outline column.
#pragma once

#include <string>

#include "content/maker/maker.h"

namespace maker {

// One picture's source: its file name (for messages), bytes, and whether it
// is the logo alone.
struct PictureFile {
  std::string name;
  const Bytes* png = nullptr;
  bool logo = false;
  bool built_in = false;  // the folder has neither file of this picture
};

// Reads the top picture and the corner picture into their rows (320 bytes
// each, the intro's indices) and gives the colours chosen for their free
// entries to `palette` (palette.txt's, 768 bytes, 6 bits a component).
// Faults go to `problems`, what was done to `notes`, each as "FILE: ...".
void ReadPictures(const PictureFile files[2], const Bytes& built_in_palette, Bytes* palette,
                  Bytes rows[2], Problems* problems, Problems* notes);

}  // namespace maker
