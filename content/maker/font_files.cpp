// A font of the maker's own from ordinary font files (font_files.h).
#include "content/maker/font_files.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "content/formats/png_reader.h"
#include "content/formats/psf.h"
#include "platform/pc/cp437.h"

namespace maker {
namespace {

constexpr int kCellColumns = kTextGlyphWidth;
constexpr int kCellRows = kTextGlyphRows;
// A glyph from a font file starts on the cell's row 1: rows 0 and 11 and
// column 7 are the gaps between lines and characters.
constexpr int kFirstInkRow = 1;
constexpr int kMostRows = kCellRows - 2;
constexpr int kMostColumns = kCellColumns;

// Takes the glyph for `code` unless the intro never draws it (a control
// code of the text, or the space) or it inks the gaps, which `left_out`
// then names.
void Take(int code, const sources::GlyphCells& glyph, sources::Font* font, std::string* left_out) {
  if (code <= 0 || code > 255 || !sources::DrawableCode(code) || font->has[code]) return;
  if (!sources::KeepsGaps(glyph)) {
    if (!left_out->empty()) *left_out += ' ';
    *left_out += pc::Cp437ToUtf8(static_cast<uint8_t>(code));
    return;
  }
  font->has[code] = true;
  std::memcpy(&font->cells[code * kGlyphBytes], glyph.data(), kGlyphBytes);
}

// A PNG grid: 16 cells of 8x12 a row, ink lighter than the background (or
// opaque on transparent).
bool FromPng(const Bytes& file, sources::Font* font, std::string* left_out, std::string* fault) {
  formats::PngFile png;
  formats::PngPixels image;
  if (!formats::ParsePng(file, &png, fault)) return false;
  const int first_code = png.height == 72 ? 32 : 0;
  if (png.width != 16 * kCellColumns ||
      (png.height != 72 && png.height != 96 && png.height != 192)) {
    *fault =
        "a font grid is 16 cells of 8x12 a row: 128x96 (codes 0..127), 128x192 (0..255) or "
        "128x72 (32..127); it is " +
        std::to_string(png.width) + "x" + std::to_string(png.height);
    return false;
  }
  if (!formats::DecodePng(png, &image, fault)) return false;
  const Bytes rgba = formats::RgbaOf(image);
  bool transparent = false;
  for (size_t i = 3; i < rgba.size(); i += 4) transparent = transparent || rgba[i] < 128;
  auto ink = [&](int x, int y) {
    const uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * image.width + x)];
    if (transparent) return p[3] >= 128;
    return p[0] * 299 + p[1] * 587 + p[2] * 114 >= 128 * 1000;
  };
  const int cells = 16 * (image.height / kCellRows);
  for (int k = 0; k < cells; ++k) {
    sources::GlyphCells glyph{};
    for (int row = 0; row < kCellRows; ++row) {
      for (int column = 0; column < kCellColumns; ++column) {
        glyph[row * kCellColumns + column] =
            ink((k % 16) * kCellColumns + column, (k / 16) * kCellRows + row) ? 1 : 0;
      }
    }
    Take(first_code + k, glyph, font, left_out);
  }
  return true;
}

std::string SizeFault(int width, int height) {
  return "its glyphs are " + std::to_string(width) + "x" + std::to_string(height) +
         "; the intro's 8x12 cell holds glyphs of at most " + std::to_string(kMostColumns) + "x" +
         std::to_string(kMostRows) + " (rows 0 and 11 are the gap between lines)";
}

// The code of a font's glyph for a Unicode code point, or -1.
int CodeOf(uint32_t code_point) {
  return code_point < 128 ? static_cast<int>(code_point) : pc::Cp437FromUnicode(code_point);
}

// PSF 1 or 2: the glyph index is the code page 437 code unless a Unicode
// table says which characters each glyph shows.
bool FromPsf(const Bytes& file, sources::Font* font, std::string* left_out, std::string* fault) {
  formats::PsfFont psf;
  if (!formats::ParsePsf(file, &psf, fault)) return false;
  if (psf.width > kMostColumns || psf.height > kMostRows) {
    *fault = SizeFault(psf.width, psf.height);
    return false;
  }
  std::vector<std::vector<int>> codes(static_cast<size_t>(psf.glyph_count));
  if (psf.has_table) {
    for (const auto& [code_point, glyph] : psf.glyph_of) {
      if (CodeOf(code_point) >= 0) codes[static_cast<size_t>(glyph)].push_back(CodeOf(code_point));
    }
  } else {
    for (int g = 0; g < psf.glyph_count && g < 256; ++g) codes[static_cast<size_t>(g)].push_back(g);
  }
  for (int g = 0; g < psf.glyph_count; ++g) {
    sources::GlyphCells glyph{};
    const uint8_t* rows = psf.Glyph(g);
    for (int row = 0; row < psf.height; ++row) {
      for (int column = 0; column < psf.width; ++column) {
        const bool ink = rows[row] & (0x80 >> column);
        glyph[(kFirstInkRow + row) * kCellColumns + column] = ink ? 1 : 0;
      }
    }
    for (int code : codes[static_cast<size_t>(g)]) Take(code, glyph, font, left_out);
  }
  return true;
}

// BDF: the font's bounding box must fit; each glyph is placed by its own
// box against the font's baseline. ENCODING is taken as Unicode (ISO 10646
// and ISO 8859-1 agree below 256).
bool FromBdf(const Bytes& file, sources::Font* font, std::string* left_out, std::string* fault) {
  std::istringstream in(std::string(file.begin(), file.end()));
  std::string line, word;
  int box_w = 0, box_h = 0, box_x = 0, box_y = 0;
  bool have_box = false;
  int encoding = -1, w = 0, h = 0, x = 0, y = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    words >> word;
    if (word == "FONTBOUNDINGBOX") {
      words >> box_w >> box_h >> box_x >> box_y;
      have_box = true;
      if (box_w > kMostColumns || box_h > kMostRows || box_w <= 0 || box_h <= 0) {
        *fault = SizeFault(box_w, box_h);
        return false;
      }
    } else if (word == "STARTCHAR") {
      encoding = -1;
      w = h = x = y = 0;
    } else if (word == "ENCODING") {
      words >> encoding;
    } else if (word == "BBX") {
      words >> w >> h >> x >> y;
    } else if (word == "BITMAP") {
      if (!have_box) {
        *fault = "no FONTBOUNDINGBOX before the first glyph: not a BDF font";
        return false;
      }
      sources::GlyphCells glyph{};
      bool fits = true;
      // The glyph's top row in the cell: the font box's top is row 1.
      const int top = kFirstInkRow + (box_h + box_y) - (h + y);
      for (int row = 0; row < h && std::getline(in, line); ++row) {
        const unsigned long bits = std::strtoul(line.c_str(), nullptr, 16);
        const int bits_in_line =
            static_cast<int>(line.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos
                                 ? line.size()
                                 : line.find_first_not_of("0123456789abcdefABCDEF")) *
            4;
        for (int column = 0; column < w; ++column) {
          if (!((bits >> (bits_in_line - 1 - column)) & 1)) continue;
          const int cx = x - box_x + column, cy = top + row;
          if (cx < 0 || cx >= kCellColumns || cy < 0 || cy >= kCellRows) {
            fits = false;
          } else {
            glyph[cy * kCellColumns + cx] = 1;
          }
        }
      }
      if (encoding >= 0) {
        const int code = CodeOf(static_cast<uint32_t>(encoding));
        if (code >= 0 && fits) Take(code, glyph, font, left_out);
      }
    }
  }
  if (!have_box) {
    *fault = "no FONTBOUNDINGBOX: not a BDF font";
    return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& FontFileNames() {
  static const std::vector<std::string> names = {"font.png", "font.psf", "font.bdf"};
  return names;
}

bool ReadFontFile(const std::string& name, const Bytes& file, sources::Font* font,
                  Problems* problems, Problems* notes) {
  *font = sources::Font{};
  std::string left_out, fault;
  const bool read = name == "font.png"   ? FromPng(file, font, &left_out, &fault)
                    : name == "font.psf" ? FromPsf(file, font, &left_out, &fault)
                                         : FromBdf(file, font, &left_out, &fault);
  if (!read) {
    problems->push_back(name + ": " + fault);
    return false;
  }
  const int taken = static_cast<int>(std::count(font->has.begin(), font->has.end(), true));
  if (taken == 0) {
    problems->push_back(name + ": no glyph the intro can draw in it");
    return false;
  }
  if (!left_out.empty()) {
    notes->push_back(name +
                     ": left out, since they ink column 7 or rows 0 or 11 of the 8x12 "
                     "cell (the gaps between characters and lines): " +
                     left_out);
  }
  return true;
}

}  // namespace maker
