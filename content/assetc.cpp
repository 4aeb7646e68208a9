#include "content/assetc.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/pc/colour.h"

namespace assetc {
namespace {

struct Line {
  int number;
  std::string text;
};

// Splits into lines, numbering from 1 and dropping the CR of CR LF files.
std::vector<Line> SplitLines(std::string_view src) {
  // Editors on some systems start UTF-8 files with a byte-order mark.
  if (src.substr(0, 3) == "\xEF\xBB\xBF") src.remove_prefix(3);
  std::vector<Line> lines;
  size_t start = 0;
  int number = 1;
  while (start < src.size()) {
    size_t end = src.find('\n', start);
    if (end == std::string_view::npos) end = src.size();
    std::string text(src.substr(start, end - start));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({number++, text});
    start = end + 1;
  }
  return lines;
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.find_last_not_of(" \t");
  if (e == std::string_view::npos) return "";
  return std::string(s.substr(0, e + 1));
}

std::string At(int line, const std::string& message) {
  return std::to_string(line) + ": " + message;
}

// Parses a whole decimal number; false on anything else.
bool ParseInt(const std::string& s, int* value) {
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) words.push_back(s.substr(b, i - b));
  }
  return words;
}

}  // namespace

const uint8_t kSmokeGradient[47][3] = {
    {0, 0, 0},    {0, 1, 1},    {0, 1, 3},    {0, 3, 4},    {0, 4, 6},    {0, 5, 8},
    {0, 7, 10},   {0, 8, 12},   {0, 9, 14},   {0, 11, 16},  {0, 12, 17},  {0, 13, 18},
    {0, 14, 19},  {0, 14, 20},  {0, 15, 21},  {0, 16, 22},  {0, 16, 23},  {0, 17, 23},
    {0, 17, 24},  {0, 18, 25},  {0, 18, 25},  {0, 19, 26},  {0, 19, 27},  {0, 20, 27},
    {0, 20, 28},  {0, 21, 29},  {1, 22, 30},  {2, 24, 32},  {3, 25, 33},  {5, 27, 35},
    {7, 29, 36},  {9, 30, 38},  {12, 32, 39}, {14, 34, 41}, {17, 36, 43}, {19, 38, 44},
    {22, 39, 46}, {25, 41, 47}, {28, 43, 49}, {31, 45, 50}, {35, 47, 52}, {38, 49, 53},
    {42, 51, 55}, {46, 54, 56}, {50, 56, 58}, {54, 58, 60}, {58, 60, 61},
};

const std::vector<int>& FontCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> c = {1, 33, 34, 40, 41};
    for (int i = 43; i <= 59; ++i) c.push_back(i);
    c.push_back(63);
    for (int i = 64; i <= 90; ++i) c.push_back(i);
    c.push_back(92);
    for (int i = 97; i <= 122; ++i) c.push_back(i);
    return c;
  }();
  return codes;
}

std::string Located(std::string_view file, const std::string& error) {
  const size_t digits = error.find_first_not_of("0123456789");
  const bool at_line = digits > 0 && digits != std::string::npos && error[digits] == ':';
  return std::string(file) + (at_line ? ":" : ": ") + error;
}

// ---------------------------------------------------------------- palette

bool ParsePalette(std::string_view src, Bytes* out, Errors* errors) {
  out->clear();
  for (const Line& line : SplitLines(src)) {
    std::string text = line.text.substr(0, line.text.find(';'));
    std::vector<std::string> words = Words(text);
    if (words.empty()) continue;
    int entry = static_cast<int>(out->size() / 3);
    if (words[0].back() == ':') {
      int n = -1;
      if (!ParseInt(words[0].substr(0, words[0].size() - 1), &n) || n != entry) {
        errors->push_back(At(
            line.number, "entry label " + words[0] + " should be " + std::to_string(entry) + ":"));
        return false;
      }
      words.erase(words.begin());
    }
    if (words.size() != 3) {
      errors->push_back(At(line.number, "expected three components: red green blue"));
      return false;
    }
    for (const std::string& w : words) {
      int v = -1;
      if (!ParseInt(w, &v) || v > 63) {
        errors->push_back(
            At(line.number, "component '" + w + "' of entry " + std::to_string(entry) +
                                " is not 0..63 (the fade-out lowers each component 63 times)"));
        return false;
      }
      out->push_back(static_cast<uint8_t>(v));
    }
  }
  if (out->size() != 768) {
    errors->push_back("the palette has " + std::to_string(out->size() / 3) +
                      " entries, it needs 256");
    return false;
  }
  auto expect = [&](int first, int last, int r, int g, int b, const char* role) {
    for (int n = first; n <= last; ++n) {
      const uint8_t* e = out->data() + 3 * n;
      if (e[0] != r || e[1] != g || e[2] != b) {
        errors->push_back("entry " + std::to_string(n) + " must be " + std::to_string(r) + " " +
                          std::to_string(g) + " " + std::to_string(b) + " (" + role + ")");
      }
    }
  };
  for (int n = 0; n < 47; ++n) {
    expect(n, n, kSmokeGradient[n][0], kSmokeGradient[n][1], kSmokeGradient[n][2],
           "smoke and text gradient");
  }
  expect(47, 47, 0, 0, 0, "unused black");
  expect(55, 55, 63, 0, 0, "pure red of the corner picture");
  expect(80, 80, 63, 63, 63, "white of the top picture and its border line");
  expect(96, 96, 63, 0, 0, "start of the red ramp");
  expect(111, 111, 16, 0, 0, "end of the red ramp");
  expect(176, 176, 56, 56, 56, "light grey start of the picture ramp");
  expect(224, 231, 0, 0, 0, "outline black");
  expect(255, 255, 63, 63, 63, "border line white");
  return errors->empty();
}

// ---------------------------------------------------------------- font

bool ParseFont(std::string_view src, Bytes* out, Errors* errors) {
  std::vector<Line> lines = SplitLines(src);
  std::vector<int> codes;
  Bytes bitmaps;
  size_t i = 0;
  auto is_blank = [](const std::string& t) {
    std::string s = Trim(t);
    return s.empty() || s[0] == ';';
  };
  while (i < lines.size()) {
    if (is_blank(lines[i].text)) {
      ++i;
      continue;
    }
    std::vector<std::string> words = Words(lines[i].text);
    int code = -1;
    if (words.size() < 2 || words[0] != "glyph" || !ParseInt(words[1], &code) || code > 255) {
      errors->push_back(
          At(lines[i].number, "expected 'glyph <code>', found '" + Trim(lines[i].text) + "'"));
      return false;
    }
    int header = lines[i].number;
    ++i;
    Bytes bitmap;
    for (int row = 0; row < 12; ++row, ++i) {
      if (i >= lines.size()) {
        errors->push_back(At(header, "glyph " + std::to_string(code) + " has fewer than 12 rows"));
        return false;
      }
      std::string r = Trim(lines[i].text);
      if (r.size() != 8 || r.find_first_not_of("#.") != std::string::npos) {
        errors->push_back(At(lines[i].number, "a glyph row is 8 cells of '#' (ink) or '.'"));
        return false;
      }
      for (int col = 0; col < 8; ++col) {
        bool ink = r[col] == '#';
        if (ink && col == 7) {
          errors->push_back(At(lines[i].number, "glyph " + std::to_string(code) +
                                                    ": column 7 must stay empty (character gap)"));
        }
        if (ink && (row == 0 || row == 11)) {
          errors->push_back(At(lines[i].number, "glyph " + std::to_string(code) + ": row " +
                                                    std::to_string(row) +
                                                    " must stay empty (line gap)"));
        }
        bitmap.push_back(ink ? 1 : 0);
      }
    }
    codes.push_back(code);
    bitmaps.insert(bitmaps.end(), bitmap.begin(), bitmap.end());
  }
  const std::vector<int>& want = FontCodes();
  for (size_t k = 0; k < want.size() || k < codes.size(); ++k) {
    if (k >= codes.size()) {
      errors->push_back("glyph " + std::to_string(want[k]) + " is missing");
      break;
    }
    if (k >= want.size() || codes[k] != want[k]) {
      errors->push_back("glyph " + std::to_string(codes[k]) + " is out of place: the font holds " +
                        "exactly the 77 codes 1, 33, 34, 40, 41, 43..59, 63..90, 92, 97..122 in " +
                        "ascending order" +
                        (k < want.size() ? ", expected " + std::to_string(want[k]) + " here" : ""));
      break;
    }
  }
  if (!errors->empty()) return false;
  out->clear();
  for (int c = 0; c < 256; ++c) {
    int below = 0;
    for (int code : want) below += code < c ? 1 : 0;
    int offset = 96 * below;
    out->push_back(static_cast<uint8_t>(offset & 0xFF));
    out->push_back(static_cast<uint8_t>(offset >> 8));
  }
  out->insert(out->end(), bitmaps.begin(), bitmaps.end());
  return true;
}

// ---------------------------------------------------------------- text

namespace {

// Line kinds of the six pages: D a text line opened by a 6-pixel drop, H a
// text line without drop (heading), E an empty line.
const char* const kPageLayout[6] = {"DDDDDDEE", "EHDDDDE", "HDDDDDE", "HDDDDE", "HDDDDE", "EEEEE"};
constexpr int kLineDrop = 6;
constexpr int kFirstLineY = 52;
constexpr int kLineStep = 16;
constexpr int kLastTextRow = 138;
constexpr int kLastTextColumn = 303;

}  // namespace

bool ParseText(std::string_view src, Bytes* out, Errors* errors) {
  out->clear();
  std::set<int> glyph_codes(FontCodes().begin(), FontCodes().end());
  std::vector<std::string> page_kinds(1);
  bool ended = false;
  for (const Line& line : SplitLines(src)) {
    std::string t = TrimRight(line.text);
    std::string trimmed = Trim(t);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (ended) {
      errors->push_back(At(line.number, "nothing may follow @end"));
      return false;
    }
    if (trimmed == "@page" || trimmed == "@end") {
      out->push_back(trimmed == "@page" ? 4 : 0);
      if (trimmed == "@page") page_kinds.emplace_back();
      ended = trimmed == "@end";
      continue;
    }
    size_t bar = t.find('|');
    std::string prefix = bar == std::string::npos ? t : Trim(t.substr(0, bar));
    int drop = 0;
    if (bar == std::string::npos ||
        !(prefix.empty() || (prefix[0] == '+' && ParseInt(prefix.substr(1), &drop)))) {
      errors->push_back(
          At(line.number, "a screen line is '|text' or '+6|text'; found '" + t + "'"));
      return false;
    }
    if (!prefix.empty() && drop != kLineDrop) {
      errors->push_back(At(line.number, "every line drop is +6"));
      return false;
    }
    if (!prefix.empty()) {
      out->push_back(6);
      out->push_back(static_cast<uint8_t>(drop));
    }
    std::string body = t.substr(bar + 1);
    int cells = 0;
    int last_glyph_cell = -1;
    for (size_t k = 0; k < body.size(); ++k) {
      int c = static_cast<unsigned char>(body[k]);
      if (c == '{') {
        size_t close = body.find('}', k);
        if (close == std::string::npos || body.substr(k, close - k + 1) != "{smile}") {
          errors->push_back(At(line.number, "unknown markup; only {smile} (code 1) exists"));
          return false;
        }
        k = close;
        c = 1;
      } else if (c != ' ' && !glyph_codes.count(c)) {
        std::string shown =
            c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "byte " + std::to_string(c);
        errors->push_back(At(line.number, "'" + shown + "' has no glyph in the font"));
        return false;
      }
      if (c != ' ') last_glyph_cell = cells;
      out->push_back(static_cast<uint8_t>(c));
      ++cells;
    }
    out->push_back(13);
    std::string& kinds = page_kinds.back();
    int y = kFirstLineY + kLineStep * static_cast<int>(kinds.size()) + drop;
    if (last_glyph_cell >= 0) {
      int end_column = 8 * last_glyph_cell + 7;
      if (end_column > kLastTextColumn) {
        errors->push_back(At(line.number, "line ends at column " + std::to_string(end_column) +
                                              ", beyond " + std::to_string(kLastTextColumn) +
                                              ": at most 38 cells including leading spaces"));
      }
      if (y > kLastTextRow) {
        errors->push_back(At(line.number, "line's top row " + std::to_string(y) + " is below " +
                                              std::to_string(kLastTextRow)));
      }
    }
    kinds.push_back(last_glyph_cell < 0 ? (drop ? '?' : 'E') : (drop ? 'D' : 'H'));
  }
  if (!errors->empty()) return false;
  if (!ended) {
    errors->push_back("the stream must close with @end");
    return false;
  }
  if (page_kinds.size() != 6) {
    errors->push_back("the stream holds " + std::to_string(page_kinds.size()) +
                      " pages (five @page and an @end); it needs 6");
    return false;
  }
  for (size_t p = 0; p < 6; ++p) {
    if (page_kinds[p] != kPageLayout[p]) {
      errors->push_back("page " + std::to_string(p + 1) + " has the line pattern " + page_kinds[p] +
                        ", it needs " + kPageLayout[p] +
                        " (D: +6 text line, H: heading without drop, E: empty line '|')");
    }
  }
  if (out->size() != kTextStreamSize) {
    long diff = static_cast<long>(out->size()) - static_cast<long>(kTextStreamSize);
    errors->push_back("the stream is " + std::to_string(out->size()) + " bytes, it must be " +
                      std::to_string(kTextStreamSize) + ": " + (diff > 0 ? "remove " : "add ") +
                      std::to_string(diff > 0 ? diff : -diff) + " characters");
  }
  return errors->empty();
}

// ---------------------------------------------------------------- pictures

bool CheckPicture(PictureKind kind, const IndexedImage& image, Bytes* out, Errors* errors) {
  const bool top = kind == PictureKind::kTop;
  const int first_row = top ? 6 : 145;
  const int rows = top ? 36 : 55;
  if (image.width != 320 || image.height != rows) {
    errors->push_back("the picture must be 320x" + std::to_string(rows) + ", it is " +
                      std::to_string(image.width) + "x" + std::to_string(image.height));
    return false;
  }
  std::set<int> allowed = {0, 46, 224};
  if (top) {
    allowed.insert(80);
  } else {
    allowed.insert({55, 255});
    for (int n = 98; n <= 111; ++n) allowed.insert(n);
  }
  for (int n = 176; n <= 191; ++n) allowed.insert(n);
  // The logo's box and the border line's row, in framebuffer coordinates.
  const int logo_left = top ? 7 : 234;
  const int logo_right = top ? 140 : 313;
  const int line_row = top ? 24 : 175;
  const int line_colour = top ? 80 : 255;
  int reported = 0;
  // Faults name the picture's own pixel: row r of the file is framebuffer
  // row first_row + r.
  auto report = [&](int x, int y, const std::string& message) {
    if (++reported <= 12) {
      errors->push_back("pixel (" + std::to_string(x) + ", " + std::to_string(y - first_row) +
                        "): " + message);
    }
  };
  for (int r = 0; r < rows; ++r) {
    const int y = first_row + r;
    for (int x = 0; x < 320; ++x) {
      const int v = image.pixels[r * 320 + x];
      if (!allowed.count(v)) {
        report(x, y, "index " + std::to_string(v) + " is not one of this picture's colours");
        continue;
      }
      const bool in_logo = x >= logo_left && x <= logo_right;
      if (y == line_row) {
        if (v == 0) report(x, y, "the border line row has a gap");
        if (!in_logo && v != line_colour) {
          report(x, y, "the border line is index " + std::to_string(line_colour) + " here");
        }
      } else if (!in_logo && v != 0) {
        report(x, y,
               "outside the logo's columns " + std::to_string(logo_left) + ".." +
                   std::to_string(logo_right) + " the picture is empty (0)");
      }
      // The outline column masks the smoke black (or not at all): the
      // slide-in never draws it.
      if (!top && x == 234 && y >= 146 && y <= 174 && v != 224 && v != 0) {
        report(x, y, "column 234 holds outline pixels (224) or nothing (0) in rows 1..29");
      }
    }
  }
  if (reported > 12) errors->push_back(std::to_string(reported - 12) + " more faults");
  out->assign(image.pixels.begin(), image.pixels.end());
  return errors->empty();
}

std::vector<int> ColourTableDifferences(const IndexedImage& image, const Bytes& palette) {
  std::set<int> used(image.pixels.begin(), image.pixels.end());
  std::vector<int> differing;
  for (int v : used) {
    bool same = image.palette_rgb.size() >= 3 * static_cast<size_t>(v + 1);
    for (int k = 0; same && k < 3; ++k) {
      same = std::abs(image.palette_rgb[3 * v + k] - pc::Dac6To8(palette[3 * v + k])) <= 4;
    }
    if (!same) differing.push_back(v);
  }
  return differing;
}

// ---------------------------------------------------------------- C++ output

namespace {

void AppendBytes(std::string* s, const uint8_t* bytes, size_t count, const char* indent) {
  char buf[8];
  for (size_t k = 0; k < count; ++k) {
    if (k % 16 == 0) *s += indent;
    std::snprintf(buf, sizeof buf, "0x%02X,", bytes[k]);
    *s += buf;
    *s += (k % 16 == 15 || k + 1 == count) ? "\n" : " ";
  }
}

const char kHeader[] =
    "// Generated by intro_assetc from the editable source in advert/assets; edit\n"
    "// that source, not this file.\n"
    "#include \"advert/assets/assets.h\"\n\n";

}  // namespace

std::string EmitArray(std::string_view declaration, const Bytes& bytes) {
  std::string s = kHeader;
  s += std::string(declaration) + " = {\n";
  AppendBytes(&s, bytes.data(), bytes.size(), "    ");
  s += "};\n";
  return s;
}

std::string EmitFont(const Bytes& font_block) {
  std::string s = kHeader;
  s += "const GlyphFontData GlyphFont = {\n    {\n";
  char buf[16];
  for (int c = 0; c < 256; ++c) {
    if (c % 12 == 0) s += "        ";
    std::snprintf(buf, sizeof buf, "%u,", font_block[2 * c] | (font_block[2 * c + 1] << 8));
    s += buf;
    s += (c % 12 == 11 || c == 255) ? "\n" : " ";
  }
  s += "    },\n    {\n";
  AppendBytes(&s, font_block.data() + 512, font_block.size() - 512, "        ");
  s += "    },\n};\n";
  return s;
}

}  // namespace assetc
