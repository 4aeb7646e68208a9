// The advert maker on a web page: makeadvert's library (makeadvert)
// behind a few C calls. The page hands over the content folder's files one
// by one (pictures as their PNG files: the library reads them itself, with
// the command line's limits and messages); it reads back the problems and
// notes as text and the built files as bytes.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "content/maker/maker.h"
#include "content/maker/web_page.h"

namespace {

maker::Content g_content;
// The built site's files of the intro's page, and the built page's.
maker::Files g_site, g_page;
// The last call's results: bytes (image data, a block, an ADVERT.EXE) and
// text (problems or a reason, one a line).
maker::Bytes g_bytes[3];
std::string g_text;
std::string g_notes;  // the last check's or build's notes, one a line

std::string Lines(const maker::Problems& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void Join(const maker::Problems& problems) {
  g_text = Lines(problems);
}

}  // namespace

extern "C" {

// Forgets every file handed over.
EMSCRIPTEN_KEEPALIVE void maker_clear() {
  g_content = maker::Content{};
}

// A file of the content folder.
EMSCRIPTEN_KEEPALIVE void maker_put(const char* name, const uint8_t* bytes, int size) {
  g_content.files[name] = maker::Bytes(bytes, bytes + size);
}

// Every problem of the content as text, one a line (empty when it builds).
EMSCRIPTEN_KEEPALIVE const char* maker_check() {
  maker::Problems notes;
  Join(maker::Check(g_content, &notes));
  g_notes = Lines(notes);
  return g_text.c_str();
}

// What the last check or build did to the pictures, one note a line.
EMSCRIPTEN_KEEPALIVE const char* maker_notes() {
  return g_notes.c_str();
}

// The content's palette as a file for paint programs (`format` 0: GIMP's
// .gpl, 1: Photoshop's .act) as result 0; 0 with the problems as text.
EMSCRIPTEN_KEEPALIVE int maker_palette_file(int format) {
  g_text.clear();
  maker::Problems problems;
  if (!maker::PaletteFile(g_content,
                          format ? maker::PaletteFormat::kAct : maker::PaletteFormat::kGpl,
                          &g_bytes[0], &problems)) {
    Join(problems);
    return 0;
  }
  return 1;
}

// The content block as result 0, `template_exe` carrying it as result 1
// (with no template, the block alone) and its end screen as ANSI art as
// result 2; 0 with the problems (or the reason)
// as text when the content does not build.
EMSCRIPTEN_KEEPALIVE int maker_build(const uint8_t* template_exe, int size) {
  g_text.clear();
  maker::Problems problems, notes;
  maker::Bytes block, exe;
  const bool built = maker::BuildBlock(g_content, &block, &problems, &notes);
  g_notes = Lines(notes);
  if (!built) {
    Join(problems);
    return 0;
  }
  if (size > 0 &&
      !maker::PatchExe(maker::Bytes(template_exe, template_exe + size), block, &exe, &g_text)) {
    return 0;
  }
  g_bytes[0] = std::move(block);
  g_bytes[1] = std::move(exe);
  g_bytes[2] = maker::EndScreenAnsi(g_bytes[0]);
  return 1;
}

// A built-in file (its name in `name`) as result 0; 0 when there is none.
EMSCRIPTEN_KEEPALIVE int maker_built_in(const char* name) {
  const maker::Files& files = maker::BuiltInFiles();
  const auto it = files.find(name);
  if (it == files.end()) return 0;
  g_bytes[0] = it->second;
  return 1;
}

// The names a content folder may hold, one a line.
EMSCRIPTEN_KEEPALIVE const char* maker_file_names() {
  Join(maker::ContentFileNames());
  return g_text.c_str();
}

// The files of the intro's page that a built advert's web folder holds,
// one a line (the content file last).
EMSCRIPTEN_KEEPALIVE const char* maker_page_files() {
  Join(maker::WebPageFiles());
  g_text += std::string(maker::kWebContentFile) + "\n";
  return g_text.c_str();
}

// A file of the built site's intro page (one of maker_page_files).
EMSCRIPTEN_KEEPALIVE void maker_site_put(const char* name, const uint8_t* bytes, int size) {
  g_site[name] = maker::Bytes(bytes, bytes + size);
}

// The built advert's page for the content block `block` (result 0 of
// maker_build): its file names as text, one a line; 0 with the reason as
// text when the site's files are not the kit's.
EMSCRIPTEN_KEEPALIVE int maker_web_page(const uint8_t* block, int size) {
  g_text.clear();
  if (!maker::BuildWebPage(g_site, maker::Bytes(block, block + size), &g_page, &g_text)) return 0;
  for (const auto& entry : g_page) g_text += entry.first + "\n";
  return 1;
}

// A file of the built page as result 0; 0 when there is none of that name.
EMSCRIPTEN_KEEPALIVE int maker_page_file(const char* name) {
  const auto it = g_page.find(name);
  if (it == g_page.end()) return 0;
  g_bytes[0] = it->second;
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* maker_text() {
  return g_text.c_str();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* maker_result(int which) {
  return g_bytes[which].data();
}
EMSCRIPTEN_KEEPALIVE int maker_result_size(int which) {
  return static_cast<int>(g_bytes[which].size());
}

}  // extern "C"
