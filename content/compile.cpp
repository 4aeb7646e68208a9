/*
 * Turns a content folder into the fixed-size asset block an intro program carries, and writes that
 * block into a copy of the program. Compile takes each named file from the user's folder when
 * present and from the built-in defaults otherwise. It parses the palette, font, text, the two
 * pictures, the end screen and the song, listing problems in the order of the files. The pictures
 * are decoded here from indexed PNGs whose image data arrives already inflated. Only when the call
 * added no problem is the block laid out; FindBlock and PatchExe then find the one matching block
 * header in a program and overwrite it.
 */
#include "content/compile.h"

#include <cstring>
#include <deque>

#include "platform/pc/colour.h"
#include "content/assetc.h"
#include "content/text_source.h"
#include "content/rad_check.h"
#include "content/song_source.h"
#include "content/screen_source.h"

namespace maker {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Reads four bytes most significant first, as PNG stores its numbers: the bytes 00 00 01 40 give
// 320.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A PNG's chunks: header fields, colour table and the joined image data.
struct PngChunks {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int interlace = 0;
  Bytes palette;
  Bytes image_data;
};

// Walks the chunks from just past the signature until IEND, keeping IHDR's fields, the last PLTE
// seen and every IDAT appended in file order; other chunk types are passed over. Each chunk is a
// 4-byte length, a 4-byte type, the data and a 4-byte trailer, hence the 12 extra bytes. Running
// out of bytes before IEND fails as cut short, and so does a length that runs past the file.
bool ReadChunks(const Bytes& png, PngChunks* out, std::string* reason) {
  if (png.size() < 8 || std::memcmp(png.data(), kPngSignature, 8) != 0) {
    *reason = "not a PNG file";
    return false;
  }
  size_t p = 8;
  bool header = false;
  while (true) {
    // Checked before length and type are read, so those reads stay inside the buffer.
    if (p + 12 > png.size()) {
      *reason = "the PNG file is cut short";
      return false;
    }
    const uint32_t length = BigEndian32(&png[p]);
    const std::string type(reinterpret_cast<const char*>(&png[p + 4]), 4);
    // Written as a subtraction: p + 12 is at most the size here, so this cannot wrap, while p + 12
    // + length could for a huge length.
    if (length > png.size() - p - 12) {
      *reason = "the PNG file is cut short";
      return false;
    }
    const uint8_t* data = &png[p + 8];
    // An IHDR shorter than the 13 bytes read here is ignored, which ends in the no-header failure
    // unless a later IHDR qualifies.
    if (type == "IHDR" && length >= 13) {
      header = true;
      out->width = BigEndian32(data);
      out->height = BigEndian32(data + 4);
      out->bit_depth = data[8];
      out->colour_type = data[9];
      out->interlace = data[12];
    } else if (type == "PLTE") {
      out->palette.assign(data, data + length);
    } else if (type == "IDAT") {
      out->image_data.insert(out->image_data.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    p += 12 + length;
  }
  if (!header) {
    *reason = "the PNG file has no header chunk";
    return false;
  }
  return true;
}

// The PNG Paeth predictor: it guesses p = a + b - c and returns whichever neighbour lies nearest
// to p, ties going to a, then b. For a = 10, b = 20, c = 15: p = 15, distances 5, 5 and 0, so c is
// chosen.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// An 8-bit indexed PNG as the picture check takes it; `inflated` is its
// image data inflated.
bool DecodeIndexedPng(const Bytes& png, const Bytes* inflated, assetc::IndexedImage* image,
                      std::string* reason) {
  PngChunks chunks;
  if (!ReadChunks(png, &chunks, reason)) return false;
  if (chunks.colour_type != 3 || chunks.bit_depth != 8) {
    *reason = "must be an 8-bit indexed (palette) PNG in the intro's palette";
    return false;
  }
  if (chunks.interlace != 0) {
    *reason = "must be saved without interlacing";
    return false;
  }
  // Bounds both sizes before they are multiplied below, so height * (width + 1) stays small.
  if (chunks.width > 4096 || chunks.height > 4096) {
    *reason = "the picture must be 320 pixels wide";
    return false;
  }
  // Null means no inflated data was found for this picture; that is reported instead of read.
  if (!inflated) {
    *reason = "the PNG's image data could not be decompressed";
    return false;
  }
  const size_t width = chunks.width;
  const size_t height = chunks.height;
  // Each row is one filter byte then one index byte per pixel, so a 320 x 200 picture must inflate
  // to exactly 200 * 321 = 64200 bytes.
  if (inflated->size() != height * (width + 1)) {
    *reason = "the PNG's image data is damaged";
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.assign(width * height, 0);
  image->palette_rgb = chunks.palette;
  // Undoes each row's filter (one byte per pixel, so the left neighbour is
  // the byte before).
  for (size_t y = 0; y < height; ++y) {
    const uint8_t filter = (*inflated)[y * (width + 1)];
    const uint8_t* in = &(*inflated)[y * (width + 1) + 1];
    uint8_t* row = &image->pixels[y * width];
    // The row above is read from the already unfiltered output, which is what every filter
    // predicts from; the first row has no row above and uses zeros.
    const uint8_t* up = y > 0 ? &image->pixels[(y - 1) * width] : nullptr;
    if (filter > 4) {
      *reason = "the PNG's image data is damaged";
      return false;
    }
    for (size_t x = 0; x < width; ++x) {
      const int a = x > 0 ? row[x - 1] : 0;
      const int b = up ? up[x] : 0;
      const int c = up && x > 0 ? up[x - 1] : 0;
      int predictor = 0;
      switch (filter) {
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          // Both neighbours are 0 to 255, so this is the floor of their mean: 3 and 6 give 4.
          predictor = (a + b) / 2;
          break;
        case 4:
          predictor = Paeth(a, b, c);
          break;
        default:
          break;
      }
      // The sum wraps modulo 256 through the cast, as filtering is defined: an input of 250 with
      // predictor 10 gives 4.
      row[x] = static_cast<uint8_t>(in[x] + predictor);
    }
  }
  return true;
}

// A text file's bytes with every line end as LF: CR LF and a lone CR (the
// line end of old Macs) are line ends too.
std::string AsText(const Bytes& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t k = 0; k < bytes.size(); ++k) {
    // A CR followed by LF yields a single LF, so the bytes a, CR, CR, LF, b become a, LF, LF, b.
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

// memcpy is told nothing of the field's size, so the field at offset must be at least bytes.size()
// long.
void Put(Bytes* block, size_t offset, const Bytes& bytes) {
  std::memcpy(block->data() + offset, bytes.data(), bytes.size());
}

}  // namespace

// The eight file names a content folder may hold, built once and returned by reference.
const std::vector<std::string>& ContentFileNames() {
  static const std::vector<std::string> names = {"palette.txt", "font.txt",   "text.txt",
                                                 "top.png",     "corner.png", "end.screen",
                                                 "song.txt",    "song.rad"};
  return names;
}

// Returns a PNG's IDAT bytes joined in file order and still compressed, after the same chunk
// checks ReadChunks makes for decoding.
bool PngImageData(const Bytes& png, Bytes* zlib_stream, std::string* reason) {
  PngChunks chunks;
  if (!ReadChunks(png, &chunks, reason)) return false;
  *zlib_stream = std::move(chunks.image_data);
  return true;
}

// Builds the block only when this call adds no problem; problems already in the list beforehand
// are not counted. A broken palette or font is replaced by the built-in one only for checking the
// files that depend on it, so those files' own faults still appear beside the report on the broken
// file.
bool Compile(const Content& content, const Content& defaults, Bytes* block, Problems* problems) {
  const size_t first_problem = problems->size();
  // The file `name` and whether it is the user's (and so to be checked).
  auto file = [&](const std::string& name, bool* own) -> const Bytes* {
    auto it = content.files.find(name);
    *own = it != content.files.end();
    // Null only when neither content nor defaults holds the name.
    if (*own) return &it->second;
    auto d = defaults.files.find(name);
    return d == defaults.files.end() ? nullptr : &d->second;
  };
  auto report = [&](const std::string& name, const std::string& error) {
    problems->push_back(assetc::Located(name, error));
  };
  bool own = false;

  // Palette, font and text.
  assetc::Bytes palette, font, text;
  assetc::Errors errors;
  const bool palette_ok =
      assetc::ParsePalette(AsText(*file("palette.txt", &own)), &palette, &errors);
  for (const std::string& e : errors) report("palette.txt", e);
  struct Source {
    const char* name;
    bool (*parse)(std::string_view, assetc::Bytes*, assetc::Errors*);
    assetc::Bytes* out;
  };
  for (Source s : {Source{"font.txt", assetc::ParseFont, &font}}) {
    errors.clear();
    s.parse(AsText(*file(s.name, &own)), s.out, &errors);
    for (const std::string& e : errors) report(s.name, e);
  }
  // The text is checked against the font and the pictures below; its
  // problems stand here, in the order of the files.
  const size_t text_problems_at = problems->size();

  // The pictures, checked against the palette (the built-in one when the
  // folder's palette is broken, so that their own faults still show).
  assetc::Bytes palette_for_pictures = palette;
  if (!palette_ok) {
    errors.clear();
    // Errors from parsing the built-in palette are cleared, not reported.
    assetc::ParsePalette(AsText(defaults.files.at("palette.txt")), &palette_for_pictures, &errors);
  }
  assetc::Bytes pictures[2];
  const char* const picture_names[2] = {"top.png", "corner.png"};
  for (int k = 0; k < 2; ++k) {
    const std::string name = picture_names[k];
    const Bytes* png = file(name, &own);
    // Inflated data is taken from the same side as the PNG itself, so a built-in picture never
    // pairs with the user's data.
    const Files& inflated_from = own ? content.inflated : defaults.inflated;
    auto inflated = inflated_from.find(name);
    assetc::IndexedImage image;
    std::string reason;
    if (!DecodeIndexedPng(*png, inflated == inflated_from.end() ? nullptr : &inflated->second,
                          &image, &reason)) {
      report(name, reason);
      // A picture that fails to decode leaves pictures[k] empty, which the text stage below takes
      // as no picture.
      continue;
    }
    if (!own) {
      // A built-in picture is drawn in whatever palette the folder gives.
      image.palette_rgb.clear();
      for (uint8_t v : palette_for_pictures) image.palette_rgb.push_back(pc::Dac6To8(v));
    }
    errors.clear();
    assetc::CheckPicture(k == 0 ? assetc::PictureKind::kTop : assetc::PictureKind::kCorner, image,
                         palette_for_pictures, &pictures[k], &errors);
    for (const std::string& e : errors) report(name, e);
  }

  {
    // Drawn with the built-in font when the folder's is broken; a picture
    // that could not be read is not checked against.
    assetc::Bytes builtin_font;
    // The fallback applies whenever ParseFont left font empty.
    if (font.empty()) {
      errors.clear();
      assetc::ParseFont(AsText(defaults.files.at("font.txt")), &builtin_font, &errors);
    }
    const assetc::TextStage stage{font.empty() ? &builtin_font : &font,
                                  pictures[0].empty() ? nullptr : &pictures[0],
                                  pictures[1].empty() ? nullptr : &pictures[1]};
    errors.clear();
    assetc::ParseText(AsText(*file("text.txt", &own)), &text, &errors, stage);
    Problems text_problems;
    for (const std::string& e : errors) text_problems.push_back(assetc::Located("text.txt", e));
    // Text problems go in at the mark taken after the font, ahead of any picture problems, so the
    // list keeps the order of the files.
    problems->insert(problems->begin() + static_cast<long>(text_problems_at), text_problems.begin(),
                     text_problems.end());
  }

  // The end screen: one 80x25 screen.
  Bytes end_screen;
  {
    std::deque<textscreen::Screen> screens;
    std::deque<textscreen::ArtBlock> art;
    std::string error;
    if (!textscreen::ParseSource("end.screen", AsText(*file("end.screen", &own)), &screens, &art,
                                 &error)) {
      // ParseSource's error is pushed as it comes, not through report.
      problems->push_back(error);
    } else if (screens.size() != 1 || !art.empty()) {
      report("end.screen", "the file must hold exactly one screen and no art");
    } else {
      end_screen = textscreen::ImageOf(screens.front());
    }
  }

  // The song: its notation or a module file, not both.
  Bytes module;
  {
    bool own_text = false, own_module = false;
    // These two calls only learn which of the song files are the user's.
    file("song.txt", &own_text);
    file("song.rad", &own_module);
    if (own_text && own_module) {
      report("song.rad", "the folder holds song.txt too; keep only one of the two");
    }
    // With no own song.rad the notation is used, the user's or the built-in one; with both, the
    // module is used after the report above.
    const std::string name = own_module ? "song.rad" : "song.txt";
    const Bytes* source = file(name, &own);
    if (own_module) {
      module = *source;
    } else {
      size_t data_bytes = 0;
      int line = 0;
      std::string reason;
      if (!radsong::CompileSong(AsText(*source), &module, &data_bytes, &line, &reason)) {
        report(name, line > 0 ? std::to_string(line) + ": " + reason : reason);
        module.clear();
      }
    }
    // A user's song.rad is checked even when empty; a notation that failed to compile was left
    // empty and is not checked again.
    if (!module.empty() || own_module) {
      std::string reason;
      // The size test comes first, so CheckModule sees only modules that fit.
      if (module.size() > kModuleCapacity) {
        reason = std::to_string(module.size()) + " bytes; the intro holds a module of at most " +
                 std::to_string(kModuleCapacity) + " bytes";
      } else {
        reason = radcheck::CheckModule(module.data(), module.size());
      }
      if (!reason.empty()) {
        report(name, reason);
        module.clear();
      }
    }
  }

  if (problems->size() != first_problem) return false;

  // Laid out over zero bytes, so every field not written, and the unused tail of each, stays zero.
  // The 16-bit header fields are little-endian, and the palette goes into both Palette and
  // StartPalette.
  Bytes out(kBlockSize, 0);
  std::memcpy(out.data(), kAssetBlockMagic, sizeof kAssetBlockMagic);
  Put16(&out, offsetof(IntroAssetBlock, Version), kAssetBlockVersion);
  Put16(&out, offsetof(IntroAssetBlock, ModuleCapacity), kModuleCapacity);
  Put16(&out, offsetof(IntroAssetBlock, ModuleSize), static_cast<uint16_t>(module.size()));
  Put(&out, offsetof(IntroAssetBlock, Palette), palette);
  Put(&out, offsetof(IntroAssetBlock, StartPalette), palette);
  Put(&out, offsetof(IntroAssetBlock, EndScreen), end_screen);
  Put(&out, offsetof(IntroAssetBlock, Font), font);
  Put(&out, offsetof(IntroAssetBlock, Top), pictures[0]);
  Put(&out, offsetof(IntroAssetBlock, Corner), pictures[1]);
  Put(&out, offsetof(IntroAssetBlock, Text), text);
  Put(&out, offsetof(IntroAssetBlock, Module), module);
  *block = std::move(out);
  return true;
}

// Looks for the 20-byte header a block starts with: the magic, then version and module capacity as
// little-endian 16-bit values, so a program built for another version or capacity is not matched.
// Every offset with room for a whole block is tried, and exactly one match is required.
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
    // Comparing the first byte alone first skips the full compare at most offsets.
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

// Refuses a block of the wrong size before searching, then copies the template and overwrites the
// found block in the copy; template_exe itself is left unchanged.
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
  // index.html and what it loads (chip-worklet.js through screen.js; the
  // icon and the manifest through its head), and the service worker, which
  // BuildWebPage (web_page.h) gives the page's own file list.
  static const std::vector<std::string> files = {
      "index.html",      "kit.css",         "screen.js",  "advert.js", "advert.wasm",
      "advert-page.js",  "chip-worklet.js", "offline.js", "icon.svg",  "manifest.webmanifest",
      kServiceWorkerFile};
  return files;
}

}  // namespace maker
