// The maker's compiler, given the content to fall back on explicitly: the
// build-time generator of the built-in block (content_gen.cpp) passes the
// asset sources themselves, everything else goes through maker.h, which
// falls back on the built-in content.
#pragma once

#include <string>

#include "content/maker/maker.h"
#include "content/sources/asset_block.h"

namespace maker {

// Checks `content`, taking each missing file from `defaults` (whose files
// are not checked again), and on success fills `block`. What was done to
// the pictures goes to `notes`.
bool Compile(const Content& content, const Content& defaults, Bytes* block, Problems* problems,
             Problems* notes = nullptr);

// Where the module's room starts, as the glyph table counts: from the font's
// bitmaps.
constexpr size_t kSongRoomOffset =
    offsetof(IntroAssetBlock, Module) - offsetof(IntroAssetBlock, Font.Bitmaps);

// The font as the block holds it (`font_block`: the glyph table, then the
// kit's 77 codes in their slots, a code the font lacks left blank) and the
// glyphs of the codes `text` (a text stream) draws beyond those 77, in
// ascending order of their codes, to follow a song of `module_size` bytes
// (`after_song`). The table gives each code without a glyph of its own the
// kit's slot rule (the next slot's code above it), so that the kit's own
// font and pages give the kit's own block. False, with the fault, when the
// glyphs after the song leave the module's room or the table's 16-bit
// reach.
bool PlaceFont(const sources::Font& font, const Bytes& text, size_t module_size, Bytes* font_block,
               Bytes* after_song, std::string* fault);

}  // namespace maker
