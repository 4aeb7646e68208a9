/*
 * Turns the intro's palette and font sources into bytes, and checks indexed pictures against the
 * palette's colour roles. Every fault becomes a message appended to an Errors list, and parsing
 * goes on, so one run reports as many faults as it can. ParsePalette and ParseFont put zeros in
 * place of bad input to keep later data at its place. Each remembers the list's size on entry and
 * succeeds only if nothing was added after calling sources::Finish. CheckRoles runs after the
 * palette is read and skips entries already reported, so a bad line gives one message, not two.
 */
#include "content/sources/asset_block.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "advert/intro/intro.h"
#include "content/sources/source_text.h"
#include "platform/pc/colour.h"

// The corner picture's white entry must be the same index as kBorderColour, so the build stops if
// one of them changes without the other.
static_assert(sources::palette::kCornerWhite == kBorderColour);

namespace sources {
namespace {

using sources::Line;
using sources::SplitLines;

// Strips spaces and tabs only; an all-blank string gives "". For "  ab " b is 2 and e is 3, so the
// length is 2.
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// This "N: message" form is the one Located recognises as carrying a line number.
std::string At(int line, const std::string& message) {
  return std::to_string(line) + ": " + message;
}

// Parses a whole decimal number; false on anything else.
bool ParseInt(const std::string& s, int* value) {
  // Six digits at most keeps v at or below 999999, so it cannot overflow an int; signs are not
  // digits, so negative numbers are rejected too.
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Runs of spaces or tabs never produce empty words: " a\t b" gives {"a", "b"}, and a blank string
// gives none.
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

// Built once on the first call and in ascending order: 5 codes, then 17 from 43..59, 63, 27 from
// 64..90, 92 and 26 from 97..122, which is 77 in all.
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

// The error counts as line-numbered only if it starts with one or more digits followed by ':'.
// "12: bad" gives "FILE:12: bad", while "pixel (3, 4): ..." or an all-digit string gives "FILE:
// ...".
std::string Located(std::string_view file, const std::string& error) {
  const size_t digits = error.find_first_not_of("0123456789");
  const bool at_line = digits > 0 && digits != std::string::npos && error[digits] == ':';
  return std::string(file) + (at_line ? ":" : ": ") + error;
}

// ---------------------------------------------------------------- palette

namespace {

// The entries whose colours the intro relies on: black at 0, a gradient
// that never darkens upwards, and the pictures' and borders' fixed colours.
// `entry_line`: each entry's source line; `faulty`: entries already
// reported.
void CheckRoles(const Bytes& entries, const std::vector<int>& entry_line,
                const std::set<int>& faulty, Errors* errors) {
  // The bound 3 * n + 2 < size stops at entries a short palette lacks, and faulty entries are
  // skipped so they are not reported twice.
  auto expect = [&](int first, int last, int r, int g, int b, const char* role) {
    for (int n = first; n <= last && 3 * n + 2 < static_cast<int>(entries.size()); ++n) {
      if (faulty.count(n)) continue;
      const uint8_t* e = entries.data() + 3 * n;
      if (e[0] != r || e[1] != g || e[2] != b) {
        errors->push_back(At(entry_line[n], "entry " + std::to_string(n) + " must be " +
                                                std::to_string(r) + " " + std::to_string(g) + " " +
                                                std::to_string(b) + " (" + role + ")"));
      }
    }
  };
  // The smoke and text gradient is the content's: the compositor shows entry
  // (smoke + text level) / 4, so more smoke or text must never show darker,
  // and entry 0 is the empty window (and the pictures' black edge).
  expect(0, 0, 0, 0, 0, "black: the empty smoke window and the pictures' black edge");
  // Weighted brightness of the 6-bit components; the largest value is 63 * 1000, well inside int.
  // Equal brightness between neighbours is accepted.
  auto luma = [&](int n) {
    const uint8_t* e = entries.data() + 3 * n;
    return 299 * e[0] + 587 * e[1] + 114 * e[2];
  };
  // A pair is compared only when neither entry was already reported, because a zeroed placeholder
  // would look like a false darkening.
  for (int n = 1; n < kGradientEntries && 3 * n + 2 < static_cast<int>(entries.size()); ++n) {
    if (faulty.count(n) || faulty.count(n - 1) || luma(n) >= luma(n - 1)) continue;
    errors->push_back(At(entry_line[n], "entry " + std::to_string(n) + " is darker than entry " +
                                            std::to_string(n - 1) +
                                            " before it: the smoke and text gradient never "
                                            "darkens upwards (the intro adds smoke and text to "
                                            "find the entry)"));
  }
  using namespace palette;
  // kOutline..kOutlineBlackLast is a range (224..231), so each of those eight entries must be
  // black.
  expect(kUnusedBlack, kUnusedBlack, 0, 0, 0, "unused black");
  expect(kCornerRed, kCornerRed, 63, 0, 0, "pure red of the corner picture");
  expect(kTopWhite, kTopWhite, 63, 63, 63, "white of the top picture and its border line");
  expect(kRedRampStart, kRedRampStart, 63, 0, 0, "start of the red ramp");
  expect(kCornerRampLast, kCornerRampLast, 16, 0, 0, "end of the red ramp");
  expect(kPictureRampFirst, kPictureRampFirst, 56, 56, 56, "light grey start of the picture ramp");
  expect(kOutline, kOutlineBlackLast, 0, 0, 0, "outline black");
  expect(kCornerWhite, kCornerWhite, 63, 63, 63, "border line white");
}

}  // namespace

bool ParsePalette(std::string_view src, Bytes* out, Errors* errors) {
  out->clear();
  // Success is judged only by messages added here, since the caller's list may already hold
  // others.
  const size_t first_error = errors->size();
  std::vector<int> entry_line;  // the source line of each entry
  // After a wrong label n at entry e, later labels are expected to continue from n. With labels 0,
  // 1, 5, 6, label 5 is reported, the offset becomes 3, and 6 at entry 3 is accepted, so a jump
  // costs one message.
  int label_offset = 0;         // after a wrong label, the labels' own count
  std::set<int> faulty;         // entries already reported
  int last_line = 1;
  for (const Line& line : SplitLines(src)) {
    last_line = line.number;
    // Everything from the first ';' is a comment; without one, find returns npos and the whole
    // line is kept.
    std::string text = line.text.substr(0, line.text.find(';'));
    std::vector<std::string> words = Words(text);
    if (words.empty()) continue;
    // Entries are numbered by non-blank lines only, so blank and comment lines do not consume
    // entry numbers.
    const int entry = static_cast<int>(entry_line.size());
    entry_line.push_back(line.number);
    // Words never returns empty words, so back() is safe here.
    if (words[0].back() == ':') {
      int n = -1;
      if (!ParseInt(words[0].substr(0, words[0].size() - 1), &n) || n != entry + label_offset) {
        errors->push_back(At(line.number, "the label " + sources::Excerpt(words[0]) +
                                              " should be " + std::to_string(entry) +
                                              ": (this is the palette's entry " +
                                              std::to_string(entry) + ")"));
        // ParseInt leaves n at -1 when the label is unreadable, so the offset changes only for a
        // readable but wrong number.
        if (n >= 0) label_offset = n - entry;
      }
      words.erase(words.begin());
    }
    if (words.size() != 3) {
      errors->push_back(At(line.number, "entry " + std::to_string(entry) +
                                            " needs three components, red green blue; found " +
                                            std::to_string(words.size())));
      // Three zero bytes keep each later entry at byte 3 * entry and in step with entry_line.
      out->insert(out->end(), 3, 0);
      faulty.insert(entry);
      continue;
    }
    for (const std::string& w : words) {
      int v = -1;
      // ParseInt rejects a minus sign, so only values above 63 need a separate test.
      if (!ParseInt(w, &v) || v > 63) {
        errors->push_back(
            At(line.number, "component '" + sources::Excerpt(w) + "' of entry " +
                                std::to_string(entry) +
                                " is not 0..63 (the fade-out lowers each component 63 times)"));
        faulty.insert(entry);
        // The zero keeps the entry three bytes long.
        v = 0;
      }
      out->push_back(static_cast<uint8_t>(v));
    }
  }
  // The output always grows in threes, so size / 3 is the entry count; 768 bytes is 256 entries.
  if (out->size() != 768) {
    errors->push_back(At(last_line, "the palette has " + std::to_string(out->size() / 3) +
                                        " entries, it needs 256"));
  }
  // Runs even when the count is wrong; its bounds checks skip entries that are not there.
  CheckRoles(*out, entry_line, faulty, errors);
  sources::Finish(errors, first_error);
  return errors->size() == first_error;
}

// ---------------------------------------------------------------- font

namespace {

// A font code as a person reads it: "'A' (65)", "the face (1)".
std::string CodeName(int code) {
  // Code 1 gets a name; other codes below 32 are shown as bare numbers.
  if (code == 1) return "the face (1)";
  if (code < 32) return std::to_string(code);
  return sources::Quoted(code) + " (" + std::to_string(code) + ")";
}

}  // namespace

bool DrawableCode(int code) {
  return code >= 1 && code <= 255 && code != kPageEnd && code != kMoveDown && code != kLineEnd &&
         code != kSpace;
}

// Cells are row-major, kTextGlyphWidth to a row; this is the same gap rule ParseFont reports cell
// by cell.
bool KeepsGaps(const GlyphCells& glyph) {
  for (int row = 0; row < kTextGlyphRows; ++row) {
    for (int col = 0; col < kTextGlyphWidth; ++col) {
      const bool gap = col == kTextGlyphWidth - 1 || row == 0 || row == kTextGlyphRows - 1;
      if (gap && glyph[row * kTextGlyphWidth + col]) return false;
    }
  }
  return true;
}

bool ParseFont(std::string_view src, Font* font, Errors* errors) {
  const size_t first_error = errors->size();
  const std::vector<Line> lines = SplitLines(src);
  *font = Font{};
  // -1 makes the first glyph always in order; it is updated even for rejected codes.
  int previous = -1;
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
    // Words after the code, such as a label, are ignored.
    if (words.size() < 2 || words[0] != "glyph" || !ParseInt(words[1], &code) || code > 255) {
      const std::string nearest = words.empty() ? "" : sources::Nearest(words[0], {"glyph"});
      errors->push_back(At(
          lines[i].number,
          "expected 'glyph <code>' to start a glyph, found '" +
              sources::Excerpt(Trim(lines[i].text)) + "'" +
              (nearest.empty() || nearest == words[0] ? "" : "; did you mean " + nearest + "?")));
      // On to the next glyph.
      for (++i; i < lines.size(); ++i) {
        // Stops on the next line whose first word is exactly "glyph", without consuming it, so the
        // outer loop reads it as a header.
        const std::vector<std::string> next = Words(lines[i].text);
        if (!next.empty() && next[0] == "glyph") break;
      }
      continue;
    }
    const int header = lines[i].number;
    const std::string name = "glyph " + CodeName(code);
    const bool drawable = DrawableCode(code);
    // A code with any of these faults still has its 12 rows read, so the next header is found in
    // the right place. Only the first matching fault is reported.
    if (!drawable) {
      errors->push_back(At(header, name + " is a control code of the text (4, 6 and 13 and the "
                                          "space 32 are never drawn)"));
    } else if (font->has[code]) {
      errors->push_back(At(header, name + " is there twice"));
    } else if (code < previous) {
      errors->push_back(At(header, name + " is out of place: the glyphs stand in ascending "
                                          "order of their codes"));
    }
    previous = code;
    ++i;
    Bytes bitmap;
    for (int row = 0; row < kTextGlyphRows; ++row, ++i) {
      std::string r = i < lines.size() ? Trim(lines[i].text) : "";
      // A row starting with "glyph" means this glyph is short. The break skips the loop's ++i, so
      // that header line is read again by the outer loop. The missing rows are filled with zeros.
      if (i >= lines.size() || (r.size() >= 5 && r.rfind("glyph", 0) == 0)) {
        errors->push_back(At(header, name + " has " + std::to_string(row) +
                                         " rows; a glyph has 12 rows of 8 cells"));
        bitmap.resize(kGlyphBytes, 0);
        break;
      }
      // A bad row becomes eight empty cells, and continue still advances i past it.
      if (r.size() != kTextGlyphWidth || r.find_first_not_of("#.") != std::string::npos) {
        errors->push_back(At(lines[i].number, name +
                                                  ": a glyph row is 8 cells of '#' (ink) or "
                                                  "'.', found '" +
                                                  sources::Excerpt(r) + "'"));
        bitmap.insert(bitmap.end(), kTextGlyphWidth, 0);
        continue;
      }
      for (int col = 0; col < kTextGlyphWidth; ++col) {
        const bool ink = r[col] == '#';
        // Ink in a gap cell is reported but still stored.
        if (ink && col == kTextGlyphWidth - 1) {
          errors->push_back(At(lines[i].number, name + ": column 7 must stay empty (the gap "
                                                       "between characters)"));
        }
        if (ink && (row == 0 || row == kTextGlyphRows - 1)) {
          errors->push_back(At(lines[i].number, name + ": row " + std::to_string(row) +
                                                    " must stay empty (the gap between lines)"));
        }
        bitmap.push_back(ink ? 1 : 0);
      }
    }
    // Only the first occurrence of a drawable code is stored, at code * kGlyphBytes in cells.
    if (drawable && !font->has[code]) {
      font->has[code] = true;
      std::copy(bitmap.begin(), bitmap.end(), font->cells.begin() + code * kGlyphBytes);
    }
  }
  sources::Finish(errors, first_error);
  return errors->size() == first_error;
}

// ---------------------------------------------------------------- pictures

bool CheckPicture(PictureKind kind, const IndexedImage& image, Bytes* out, Errors* errors) {
  const bool top = kind == PictureKind::kTop;
  const int first_row = top ? kTopPictureFirstRow : kCornerPictureFirstRow;
  const int rows = top ? kTopPictureRows : kCornerPictureRows;
  // A wrong size returns at once and leaves out unchanged.
  if (image.width != kScreenWidth || image.height != rows) {
    errors->push_back("the picture must be 320x" + std::to_string(rows) + ", it is " +
                      std::to_string(image.width) + "x" + std::to_string(image.height));
    return false;
  }
  using namespace palette;
  std::set<int> allowed = {kEmpty, kGradientLast, kOutline};
  if (top) {
    allowed.insert(kTopWhite);
  } else {
    allowed.insert({kCornerRed, kCornerWhite});
    for (int n = kCornerRampFirst; n <= kCornerRampLast; ++n) allowed.insert(n);
  }
  for (int n = kPictureRampFirst; n <= kPictureRampLast; ++n) allowed.insert(n);
  // The logo's box and the border line's row, in framebuffer coordinates.
  const int logo_left = top ? 7 : 234;
  const int logo_right = top ? 140 : 313;
  const int line_row = top ? 24 : 175;
  const int line_colour = top ? kTopWhite : kCornerWhite;
  int reported = 0;
  // Faults name the picture's own pixel: row r of the file is framebuffer
  // row first_row + r.
  auto report = [&](int x, int y, const std::string& message) {
    // Counting continues past 12 so the remainder can be totalled at the end.
    if (++reported <= 12) {
      errors->push_back("pixel (" + std::to_string(x) + ", " + std::to_string(y - first_row) +
                        "): " + message);
    }
  };
  for (int r = 0; r < rows; ++r) {
    const int y = first_row + r;
    for (int x = 0; x < kScreenWidth; ++x) {
      const int v = image.pixels[r * kScreenWidth + x];
      if (!allowed.count(v)) {
        report(x, y, "index " + std::to_string(v) + " is not one of this picture's colours");
        continue;
      }
      const bool in_logo = x >= logo_left && x <= logo_right;
      // On the border row no pixel may be 0. Outside the logo columns it must be the line colour,
      // while inside them any allowed non-zero index passes.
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
  // Pixels are copied even when faults were found.
  out->assign(image.pixels.begin(), image.pixels.end());
  return errors->empty();
}

std::vector<int> ColourTableDifferences(const IndexedImage& image, const Bytes& palette) {
  // Taking the indices from a set removes duplicates and gives ascending order.
  std::set<int> used(image.pixels.begin(), image.pixels.end());
  std::vector<int> differing;
  for (int v : used) {
    // An index beyond the file's own colour table counts as differing.
    bool same = image.palette_rgb.size() >= 3 * static_cast<size_t>(v + 1);
    for (int k = 0; same && k < 3; ++k) {
      // Each component is compared in 8 bits after widening the intro's 6-bit value, and a
      // difference of up to 4 is allowed.
      same = std::abs(image.palette_rgb[3 * v + k] - pc::Dac6To8(palette[3 * v + k])) <= 4;
    }
    if (!same) differing.push_back(v);
  }
  return differing;
}

}  // namespace sources
