// The colour text screen as terminal text: what the window runtime prints
// when the program leaves a text screen behind, as it stood under the DOS
// prompt.
#pragma once

#include <cstdint>
#include <string>

namespace sdl {

// Rows [0, rows) of an 80-column text buffer (character, attribute) as
// terminal text: each cell's character in UTF-8, each row ended by a
// newline. With `colour`, under ANSI colours for each attribute's
// foreground (16 colours) and background (8; bit 7 is the blink bit and is
// not shown), each row ending in a colour reset.
std::string TextRowsToAnsi(const uint8_t* text, int rows, bool colour = true);

}  // namespace sdl
