// The intro's text pages from their source, text.txt, checked against what
// the intro can show: the font, the text layer, the logos over the window.
//
// Source: one screen line per source line, "|text" (an empty "|" is an empty
// line), "+N|text" the same line drawn N rows lower (N 0..255); inside a
// line "{smile}" is the face (code 1) and "{+N}" draws the rest of the line
// N rows lower from column 0. "@page" ends a page, "@end" ends the text.
// Blank lines and lines starting with ';' are comments. Trailing spaces are
// dropped: they draw nothing and take no time.
//
// Any number of pages and lines, as long as the stream, its end code
// included, fits the block's kTextStreamCapacity bytes, and every line with
// characters lies where the intro shows all of it: at most 40 cells wide,
// starting at most at row kLastTextLineTop, and not under a logo.
#pragma once

#include "content/sources/asset_block.h"

namespace sources {

// What the text is drawn with and where it must stay clear: the font block
// (ParseFont's output) and the pictures' rows (CheckPicture's output). A
// null one is not checked against (without the font every glyph is taken
// as its whole cell).
struct TextStage {
  const Bytes* font = nullptr;
  const Bytes* top = nullptr;
  const Bytes* corner = nullptr;
};

// The font's characters as a person types them: "! \" ( ) ... 0-9 ... A-Z".
std::string FontCharacters();

// Output: the stream, at most kTextStreamCapacity bytes, ending with the
// end code. Every fault as "LINE: ...", in line order.
bool ParseText(std::string_view src, Bytes* out, Errors* errors, const TextStage& stage = {});

}  // namespace sources
