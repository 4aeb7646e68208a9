#include "content/maker/compile.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "content/formats/ansi_art.h"
#include "platform/pc/colour.h"
#include "content/sources/asset_block.h"
#include "content/maker/credits.h"
#include "content/maker/font_files.h"
#include "content/maker/pictures.h"
#include "content/sources/source_text.h"
#include "content/sources/text_pages.h"
#include "content/rad/module_check.h"
#include "content/sources/song_source.h"
#include "content/sources/screen_source.h"

namespace maker {
namespace {

// A text file's bytes with every line end as LF: CR LF and a lone CR (the
// line end of old Macs) are line ends too.
std::string AsText(const Bytes& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r') {
      if (k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
      text += '\n';
    } else {
      text += static_cast<char>(bytes[k]);
    }
  }
  return text;
}

// Puts a little-endian 16-bit field.
void Put16(Bytes* block, size_t offset, uint16_t value) {
  (*block)[offset] = static_cast<uint8_t>(value);
  (*block)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put(Bytes* block, size_t offset, const Bytes& bytes) {
  // An empty piece (no glyphs after the song) has no data to copy from.
  if (!bytes.empty()) std::memcpy(block->data() + offset, bytes.data(), bytes.size());
}

// The content's font: font.txt or one font file (font_files.h), the
// built-in font.txt when the folder has none. Returns the name of the file
// it came from, or "" with its problems reported.
std::string ReadFont(const Content& content, const Content& defaults, sources::Font* font,
                     Problems* problems, Problems* notes) {
  std::vector<std::string> own;
  for (const std::string& name : FontFileNames()) {
    if (content.files.count(name)) own.push_back(name);
  }
  const bool own_txt = content.files.count("font.txt") > 0;
  if (own.size() + (own_txt ? 1 : 0) > 1) {
    problems->push_back(own.back() + ": the folder holds " +
                        (own_txt ? std::string("font.txt") : own.front()) +
                        " too; keep one font file");
    return "";
  }
  if (!own.empty()) {
    return ReadFontFile(own.front(), content.files.at(own.front()), font, problems, notes)
               ? own.front()
               : "";
  }
  const Files& files = own_txt ? content.files : defaults.files;
  sources::Errors errors;
  const bool parsed = sources::ParseFont(AsText(files.at("font.txt")), font, &errors);
  for (const std::string& e : errors) problems->push_back(sources::Located("font.txt", e));
  return parsed ? "font.txt" : "";
}

}  // namespace

bool PlaceFont(const sources::Font& font, const Bytes& text, size_t module_size, Bytes* font_block,
               Bytes* after_song, std::string* fault) {
  const std::vector<int>& slots = sources::FontCodes();
  std::vector<bool> has_slot(256, false);
  for (int code : slots) has_slot[code] = true;
  // The codes the pages draw that have no slot, in ascending order.
  std::vector<bool> drawn(256, false);
  for (size_t p = 0; p < text.size() && text[p] != kStreamEnd; ++p) {
    const uint8_t c = text[p];
    if (c == kMoveDown) {
      ++p;
    } else if (c != kPageEnd && c != kLineEnd && c != kSpace && !has_slot[c] && font.has[c]) {
      drawn[c] = true;
    }
  }
  std::vector<int> beyond;
  for (int c = 0; c < 256; ++c) {
    if (drawn[c]) beyond.push_back(c);
  }
  // Each glyph's offset from the bitmaps is 16 bits, and it must fit the
  // module's room after the song.
  const size_t first = kSongRoomOffset + module_size;
  const size_t room =
      std::min(kModuleCapacity - module_size, first > 0x10000 ? 0 : 0x10000 - first) / kGlyphBytes;
  if (beyond.size() > room) {
    std::string list;
    for (int c : beyond) list += (list.empty() ? "" : " ") + sources::Quoted(c);
    *fault = "the pages draw " + std::to_string(beyond.size()) + " characters beyond the kit's " +
             std::to_string(slots.size()) + " (" + list +
             "), kept after the song: with the song's " + std::to_string(module_size) +
             " bytes there is room for " + std::to_string(room);
    return false;
  }
  std::vector<size_t> offset(256, 0);
  for (int c = 0, below = 0; c < 256; ++c) {
    offset[c] = size_t{kGlyphBytes} * static_cast<size_t>(below);
    below += has_slot[c] ? 1 : 0;
  }
  after_song->clear();
  for (int c : beyond) {
    offset[c] = first + after_song->size();
    after_song->insert(after_song->end(), font.cells.begin() + c * kGlyphBytes,
                       font.cells.begin() + (c + 1) * kGlyphBytes);
  }
  font_block->clear();
  for (int c = 0; c < 256; ++c) {
    font_block->push_back(static_cast<uint8_t>(offset[c] & 0xFF));
    font_block->push_back(static_cast<uint8_t>(offset[c] >> 8));
  }
  for (int code : slots) {
    font_block->insert(font_block->end(), font.cells.begin() + code * kGlyphBytes,
                       font.cells.begin() + (code + 1) * kGlyphBytes);
  }
  return true;
}

const std::vector<std::string>& ContentFileNames() {
  static const std::vector<std::string> names = {
      "advert.txt",      "palette.txt", "font.txt", "font.png",     "font.psf",
      "font.bdf",        "text.txt",    "top.png",  "top-logo.png", "corner.png",
      "corner-logo.png", "end.screen",  "end.ans",  "song.txt",     "song.rad"};
  return names;
}

namespace {

// The folder's files over the built-in ones, and the problems found.
struct Sources {
  const Content& content;
  const Content& defaults;
  Problems* problems;

  // The file `name` and whether it is the user's (and so to be checked).
  const Bytes* File(const std::string& name, bool* own) const {
    auto it = content.files.find(name);
    *own = it != content.files.end();
    if (*own) return &it->second;
    auto d = defaults.files.find(name);
    return d == defaults.files.end() ? nullptr : &d->second;
  }
  void Report(const std::string& name, const std::string& error) const {
    problems->push_back(sources::Located(name, error));
  }
};

// Each picture from its whole-picture file or its logo file, not both;
// a picture the folder lacks is the built-in one.
void ChoosePictures(const Sources& folder, const Settings& settings, PictureFile* picture_files) {
  const char* const picture_names[2][2] = {{"top.png", "top-logo.png"},
                                           {"corner.png", "corner-logo.png"}};
  for (int k = 0; k < 2; ++k) {
    bool own_whole = false, own_logo = false;
    const Bytes* whole = folder.File(picture_names[k][0], &own_whole);
    const Bytes* logo = folder.File(picture_names[k][1], &own_logo);
    if (own_whole && own_logo) {
      folder.Report(picture_names[k][1], std::string("the folder holds ") + picture_names[k][0] +
                                             " too; keep only one of the two");
    }
    picture_files[k] =
        own_logo && !own_whole
            ? PictureFile{picture_names[k][1], logo, true, false, settings.square_logo_pixels}
            : PictureFile{picture_names[k][0], whole, false, !own_whole};
  }
}

// The end screen: one 80x25 screen, from ANSI art or the screen source.
Bytes EndScreen(const Sources& folder) {
  Bytes end_screen;
  bool own = false, own_ansi = false, own_screen = false;
  folder.File("end.screen", &own_screen);
  if (const Bytes* ansi_file = folder.File("end.ans", &own_ansi); own_ansi) {
    if (own_screen) {
      folder.Report("end.ans", "the folder holds end.screen too; keep only one of the two");
    }
    formats::ReadAnsi(
        "end.ans",
        std::string_view(reinterpret_cast<const char*>(ansi_file->data()), ansi_file->size()),
        &end_screen, folder.problems);
  } else {
    std::deque<sources::Screen> screens;
    std::deque<sources::ArtBlock> art;
    std::string error;
    if (!sources::ParseSource("end.screen", AsText(*folder.File("end.screen", &own)), &screens,
                              &art, &error)) {
      folder.problems->push_back(error);
    } else if (screens.size() != 1 || !art.empty()) {
      folder.Report("end.screen", "the file must hold exactly one screen and no art");
    } else {
      end_screen = sources::ImageOf(screens.front());
    }
  }
  return end_screen;
}

// The song: its notation or a module file, not both; empty when it has a
// fault.
Bytes Song(const Sources& folder) {
  Bytes module;
  bool own = false, own_text = false, own_module = false;
  folder.File("song.txt", &own_text);
  folder.File("song.rad", &own_module);
  if (own_text && own_module) {
    folder.Report("song.rad", "the folder holds song.txt too; keep only one of the two");
  }
  const std::string name = own_module ? "song.rad" : "song.txt";
  const Bytes* source = folder.File(name, &own);
  if (own_module) {
    module = *source;
  } else {
    size_t data_bytes = 0;
    int line = 0;
    std::string reason;
    if (!sources::CompileSong(AsText(*source), &module, &data_bytes, &line, &reason)) {
      folder.Report(name, line > 0 ? std::to_string(line) + ": " + reason : reason);
      module.clear();
    }
  }
  if (!module.empty() || own_module) {
    std::string reason;
    if (module.size() > kModuleCapacity) {
      reason = std::to_string(module.size()) + " bytes; the intro holds a module of at most " +
               std::to_string(kModuleCapacity) + " bytes";
    } else {
      reason = rad::CheckModule(module.data(), module.size());
    }
    if (!reason.empty()) {
      folder.Report(name, reason);
      module.clear();
    }
  }
  return module;
}

// The content block from its compiled parts.
struct BlockParts {
  const sources::Bytes& palette;
  const Bytes& end_screen;
  const Bytes& font;
  const Bytes* pictures;  // top, corner
  const sources::Bytes& text;
  const Bytes& module;
  const Bytes& after_song;
};

Bytes ContentBlock(const BlockParts& parts) {
  Bytes out(kBlockSize, 0);
  std::memcpy(out.data(), kAssetBlockMagic, sizeof kAssetBlockMagic);
  Put16(&out, offsetof(IntroAssetBlock, Version), kAssetBlockVersion);
  Put16(&out, offsetof(IntroAssetBlock, ModuleCapacity), kModuleCapacity);
  Put16(&out, offsetof(IntroAssetBlock, ModuleSize), static_cast<uint16_t>(parts.module.size()));
  Put(&out, offsetof(IntroAssetBlock, Palette), parts.palette);
  Put(&out, offsetof(IntroAssetBlock, StartPalette), parts.palette);
  Put(&out, offsetof(IntroAssetBlock, EndScreen), parts.end_screen);
  Put(&out, offsetof(IntroAssetBlock, Font), parts.font);
  Put(&out, offsetof(IntroAssetBlock, Top), parts.pictures[0]);
  Put(&out, offsetof(IntroAssetBlock, Corner), parts.pictures[1]);
  Put(&out, offsetof(IntroAssetBlock, Text), parts.text);
  Put(&out, offsetof(IntroAssetBlock, Module), parts.module);
  Put(&out, offsetof(IntroAssetBlock, Module) + parts.module.size(), parts.after_song);
  return out;
}

}  // namespace

bool Compile(const Content& content, const Content& defaults, Bytes* block, Problems* problems,
             Problems* notes) {
  Problems ignored_notes;
  if (!notes) notes = &ignored_notes;
  const size_t first_problem = problems->size();
  const Sources folder{content, defaults, problems};
  auto file = [&](const std::string& name, bool* own) { return folder.File(name, own); };
  auto report = [&](const std::string& name, const std::string& error) {
    folder.Report(name, error);
  };
  bool own = false;
  const Settings settings = ReadSettings(content, problems);

  // Palette, font and text.
  sources::Bytes palette, text;
  sources::Errors errors;
  const bool palette_ok =
      sources::ParsePalette(AsText(*file("palette.txt", &own)), &palette, &errors);
  for (const std::string& e : errors) report("palette.txt", e);
  sources::Font font;
  const std::string font_name = ReadFont(content, defaults, &font, problems, notes);
  const bool font_ok = !font_name.empty();
  // The text is checked against the font and the pictures below; its
  // problems stand here, in the order of the files.
  const size_t text_problems_at = problems->size();

  // The pictures, checked against the palette (the built-in one when the
  // folder's palette is broken, so that their own faults still show).
  sources::Bytes palette_for_pictures = palette;
  if (!palette_ok) {
    errors.clear();
    sources::ParsePalette(AsText(defaults.files.at("palette.txt")), &palette_for_pictures, &errors);
  }
  Bytes pictures[2];
  PictureFile picture_files[2];
  ChoosePictures(folder, settings, picture_files);
  sources::Bytes built_in_palette;
  errors.clear();
  sources::ParsePalette(AsText(defaults.files.at("palette.txt")), &built_in_palette, &errors);
  ReadPictures(picture_files, built_in_palette, &palette_for_pictures, pictures, problems, notes);
  if (palette_ok) palette = palette_for_pictures;

  {
    // Drawn with the built-in font when the folder's is broken; a picture
    // that could not be read is not checked against.
    sources::Font builtin_font;
    if (!font_ok) {
      errors.clear();
      sources::ParseFont(AsText(defaults.files.at("font.txt")), &builtin_font, &errors);
    }
    const sources::TextStage stage{font_ok ? &font : &builtin_font,
                                   pictures[0].empty() ? nullptr : &pictures[0],
                                   pictures[1].empty() ? nullptr : &pictures[1]};
    errors.clear();
    sources::ParseText(AsText(*file("text.txt", &own)), &text, &errors, stage);
    Problems text_problems;
    for (const std::string& e : errors) text_problems.push_back(sources::Located("text.txt", e));
    problems->insert(problems->begin() + static_cast<long>(text_problems_at), text_problems.begin(),
                     text_problems.end());
  }

  const Bytes end_screen = EndScreen(folder);
  const Bytes module = Song(folder);

  // The glyphs the pages draw beyond the kit's: after the song.
  Bytes font_block, after_song;
  if (problems->size() == first_problem) {
    std::string fault;
    if (!PlaceFont(font, text, module.size(), &font_block, &after_song, &fault)) {
      report(font_name, fault);
    }
  }
  if (problems->size() != first_problem) return false;

  *block = ContentBlock({palette, end_screen, font_block, pictures, text, module, after_song});
  return true;
}

bool FindBlock(const Bytes& exe, size_t* offset, std::string* reason) {
  uint8_t head[20];
  std::memcpy(head, kAssetBlockMagic, 16);
  head[16] = kAssetBlockVersion & 0xFF;
  head[17] = kAssetBlockVersion >> 8;
  head[18] = kModuleCapacity & 0xFF;
  head[19] = kModuleCapacity >> 8;
  size_t found = 0;
  size_t count = 0;
  for (size_t p = 0; p + kBlockSize <= exe.size(); ++p) {
    if (exe[p] == head[0] && std::memcmp(&exe[p], head, sizeof head) == 0) {
      found = p;
      ++count;
    }
  }
  if (count != 1) {
    *reason = count == 0 ? "no content block of this maker's version in the program"
                         : "more than one content block in the program";
    return false;
  }
  *offset = found;
  return true;
}

bool PatchExe(const Bytes& template_exe, const Bytes& block, Bytes* exe, std::string* reason) {
  size_t offset = 0;
  if (block.size() != kBlockSize) {
    *reason = "the content block is " + std::to_string(block.size()) + " bytes, not " +
              std::to_string(kBlockSize);
    return false;
  }
  if (!FindBlock(template_exe, &offset, reason)) return false;
  *exe = template_exe;
  std::memcpy(exe->data() + offset, block.data(), block.size());
  return true;
}

const std::vector<std::string>& WebPageFiles() {
  // index.html and what it loads (chip-worklet.js through audio.js; the
  // icon and the manifest through its head), and the service worker, which
  // BuildWebPage (web_page.h) gives the page's own file list.
  static const std::vector<std::string> files = {
      "index.html",      "kit.css",    "screen.js",   "audio.js",
      "keys.js",         "advert.js",  "advert.wasm", "advert-page.js",
      "chip-worklet.js", "offline.js", "icon.svg",    "manifest.webmanifest",
      kServiceWorkerFile};
  return files;
}

}  // namespace maker
