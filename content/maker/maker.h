// The advert maker: a content folder in, the intro's content block and an
// ADVERT.EXE carrying it out, with no compiler or linker. One implementation
// for the command line (makeadvert) and the browser maker (WebAssembly); it
// uses no file system, so Emscripten compiles it as it is (with
// -fexceptions: the song compiler reports its faults by throwing inside the
// library; nothing is thrown out of these functions). Its only libraries are
// the PNG reader's, zlib and libspng, which the browser build compiles from
// Debian's sources.
//
// Content folder: a set of named files, each optional; a missing file is
// taken from the built-in content (BuiltInFiles):
//   advert.txt   the settings: the page's title, the logos' pixels (credits.h)
//   palette.txt  256 entries "r g b", 0..63, the roles' fixed entries kept
//                and entries 0..46 a gradient from black, never darkening
//   font.txt     glyphs of 8x12 cells, any drawable code, or
//   font.png, font.psf, font.bdf  a font file (font_files.h), one font
//   text.txt     the text pages
//   top.png      the top picture, 320x36 (rows 6..41), any PNG, or
//   top-logo.png its logo alone, up to 134x43 at square pixels, made 5:6
//                (134x36 at the intro's pixels) (content/maker/pictures.h)
//   corner.png   the corner picture, 320x55 (rows 145..199), or
//   corner-logo.png its logo alone, up to 79x66 (79x55)
//   end.ans      the 80x25 end screen as ANSI art (ansi_art.h), its SAUCE
//                the advert's credits, or
//   end.screen   the same in textscreen's source format (not both)
//   song.txt     the song in radsong's notation, or
//   song.rad     any RAD 1.0 module radplay accepts, up to kModuleCapacity
//                bytes (not both song files)
// Other names in the folder are ignored.
//
// Problems: every problem of every file at once, one line each:
//   "FILE:LINE: reason"           a line of a text source
//   "FILE: pixel (x, y): reason"  a picture pixel, in the picture's own rows
//   "FILE: reason"                the file as a whole
//
// Pictures: read by the library's own PNG reader (content/formats/png_reader.h),
// the same natively and in the browser.
//
// Content block: the bytes of IntroAssetBlock (advert/assets/assets.h),
// kBlockSize of them. The font's bitmaps hold the kit's 77 codes in their
// slots; a glyph the pages draw beyond those is kept in the module's room
// after the song, where the glyph table's 16-bit offsets from the bitmaps
// reach it (PlaceFont, compile.h). ADVERT.EXE holds them once, found by the block's magic;
// the web page takes the same bytes as its content file (content.bin next to
// the page: the page copies them over the intro's IntroAssets before the
// intro starts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "advert/assets/assets.h"

namespace maker {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using Problems = std::vector<std::string>;

constexpr size_t kBlockSize = sizeof(IntroAssetBlock);

// The file names a content folder may hold, in the order problems are listed.
const std::vector<std::string>& ContentFileNames();

// The built-in content as a content folder (the song as song.txt).
const Files& BuiltInFiles();
// README.txt for a new content folder: each file and its limits.
std::string ReadmeText();

struct Content {
  Files files;  // file name -> bytes, as found in the folder
  // The day of the build, CCYYMMDD (DateOf, credits.h): the credits' date
  // when end.ans carries none.
  std::string today;
};

// Checks every file of the content (missing ones are the built-in ones and
// are not checked again); empty when the content builds. Notes (what was
// done to a picture, a colour table that palette.txt overrides) go to
// `notes`, "FILE: note".
Problems Check(const Content& content, Problems* notes = nullptr);

// Checks, then fills `block` with the content block. False with every
// problem when the content has any; `block` is then left alone.
bool BuildBlock(const Content& content, Bytes* block, Problems* problems,
                Problems* notes = nullptr);

// The palette the content's advert carries (palette.txt, or the built-in
// one, with the colours its pictures gave their free entries) as a file for
// paint programs, every entry named by its role. False with the content's
// problems when it does not build.
enum class PaletteFormat { kGpl, kAct };
bool PaletteFile(const Content& content, PaletteFormat format, Bytes* out, Problems* problems);

// Where the content block lies in an ADVERT.EXE: the one place its magic,
// version and module capacity appear. False with the reason otherwise.
bool FindBlock(const Bytes& exe, size_t* offset, std::string* reason);
// `template_exe` (the built ADVERT.EXE) with its block replaced by `block`.
bool PatchExe(const Bytes& template_exe, const Bytes& block, Bytes* exe, std::string* reason);

// The end screen as ANSI art with the advert's credits: EndScreenAnsi,
// credits.h.
constexpr const char* kAnsiFile = "ADVERT.ANS";

// The files of the site's intro page that a built advert's web/ folder
// takes from the built site (made its own by BuildWebPage, web_page.h), the
// service worker's among them, and the name of the content file added.
constexpr const char* kServiceWorkerFile = "sw.js";
const std::vector<std::string>& WebPageFiles();
constexpr const char* kWebContentFile = "content.bin";

}  // namespace maker
