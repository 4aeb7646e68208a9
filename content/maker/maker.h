// The advert maker: a content folder in, the intro's content block and an
// ADVERT.EXE carrying it out, with no compiler or linker. One implementation
// for the command line (makeadvert) and the browser maker (WebAssembly); it
// uses no file system, no zlib and no libpng, so Emscripten compiles it as
// it is (with -fexceptions: the song compiler reports its faults by throwing
// inside the library; nothing is thrown out of these functions). Its only
// library is stb_image (headers, compiled in).
//
// Content folder: a set of named files, each optional; a missing file is
// taken from the built-in content (BuiltInFiles):
//   palette.txt  256 entries "r g b", 0..63, the roles' fixed entries kept
//   font.txt     the 77 glyphs of 8x12 cells
//   text.txt     the six text pages
//   top.png      the top picture, 320x36 (rows 6..41), any PNG, or
//   top-logo.png its logo alone, up to 134x36 (content/maker/pictures.h)
//   corner.png   the corner picture, 320x55 (rows 145..199), or
//   corner-logo.png its logo alone, up to 79x55
//   end.ans      the 80x25 end screen as ANSI art (ansi_art.h), or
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
// kBlockSize of them. ADVERT.EXE holds them once, found by the block's magic;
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

// The end screen of a content block as ANSI art with a SAUCE record
// (ansi_art.h), as build writes it to ADVERT.ANS (kAnsiFile).
Bytes EndScreenAnsi(const Bytes& block);
constexpr const char* kAnsiFile = "ADVERT.ANS";

// The files of the site's intro page that a built advert's web/ folder
// takes from the built site (made its own by BuildWebPage, web_page.h), the
// service worker's among them, and the name of the content file added.
constexpr const char* kServiceWorkerFile = "sw.js";
const std::vector<std::string>& WebPageFiles();
constexpr const char* kWebContentFile = "content.bin";

}  // namespace maker
