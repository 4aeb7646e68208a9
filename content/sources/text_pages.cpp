#include "content/sources/text_pages.h"

#include <algorithm>
#include <set>

#include "advert/intro/intro.h"
#include "content/sources/source_text.h"
#include "platform/pc/cp437.h"

namespace sources {
namespace {

using sources::Line;

std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

// "+N" or "{+N}"'s N, 0..255; false otherwise.
bool ParseDrop(const std::string& s, int* drop) {
  if (s.size() < 2 || s.size() > 4 || s[0] != '+') return false;
  int v = 0;
  for (size_t k = 1; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  *drop = v;
  return v <= 255;
}

// One drawn character of a line: its cell's top-left pixel and its code.
struct Glyph {
  int x, y, code;
};

// Which logo covers framebuffer pixel (x, y) in the compositor's mask, or
// null: the top picture's rows in the window, the corner picture's rows in
// the window (its first row only from kCornerMaskFirstColumn on).
const char* CoveredBy(const TextStage& stage, int x, int y) {
  if (stage.top && y >= kWindowFirstRow && y <= kTopMaskLastRow &&
      (*stage.top)[(y - kTopPictureFirstRow) * kScreenWidth + x] != 0) {
    return "top";
  }
  if (stage.corner && y >= kCornerPictureFirstRow && y < kWindowFirstRow + kWindowRows &&
      (y > kCornerPictureFirstRow || x >= kCornerMaskFirstColumn) &&
      (*stage.corner)[(y - kCornerPictureFirstRow) * kScreenWidth + x] != 0) {
    return "corner";
  }
  return nullptr;
}

bool Ink(const TextStage& stage, int code, int row, int column) {
  if (!stage.font) return row > 0 && row < kTextGlyphRows - 1 && column < kTextGlyphWidth - 1;
  return stage.font->cells[code * kGlyphBytes + kTextGlyphWidth * row + column] != 0;
}

std::string At(int line, const std::string& message) {
  return std::to_string(line) + ": " + message;
}

// The codes the font draws: the stage's font, or the kit's.
std::set<int> GlyphCodes(const TextStage& stage) {
  std::set<int> glyph_codes(FontCodes().begin(), FontCodes().end());
  if (stage.font) {
    glyph_codes.clear();
    for (int c = 0; c < 256; ++c) {
      if (stage.font->has[c]) glyph_codes.insert(c);
    }
  }
  return glyph_codes;
}

// A line of a page: its source line, its place on the page (from 1), the
// row it starts on, and the page's number.
struct PageLine {
  int source_line, page_line, top, page;
};

// A line too low on its page, reported once the page's length is known.
struct Low {
  int source_line, page_line, top, drop;
};

// Reports the page's lines too low (`low`, then emptied), the page being
// `page_lines` long.
void ReportLow(int page, int page_lines, std::vector<Low>* low, Errors* errors) {
  for (const Low& l : *low) {
    const int fit = (kLastTextLineTop - kTextFirstRow - l.drop) / kTextLineHeight + 1;
    errors->push_back(At(
        l.source_line, "page " + std::to_string(page) + " holds " + std::to_string(page_lines) +
                           (page_lines == 1 ? " line" : " lines") + ", at most " +
                           std::to_string(fit) + " with characters fit: its line " +
                           std::to_string(l.page_line) + " would start at row " +
                           std::to_string(l.top) + ", " + std::to_string(l.top - kLastTextLineTop) +
                           " rows below row " + std::to_string(kLastTextLineTop) +
                           ", the lowest a line with characters may start on"));
  }
  low->clear();
}

// One screen line's characters (what follows its '|') into the stream,
// drawn from row `y`: the glyphs with their places. Markup it does not know
// and characters the font lacks are reported; the font's characters are
// listed once (`listed`).
std::vector<Glyph> EncodeLine(const std::string& body, int line_number, int y,
                              const std::set<int>& glyph_codes, const TextStage& stage,
                              bool* listed, Bytes* out, Errors* errors) {
  std::vector<Glyph> glyphs;
  std::set<std::string> missing;  // characters of this line not in the font
  int x = 0;
  for (size_t k = 0; k < body.size(); ++k) {
    int c = static_cast<unsigned char>(body[k]);
    if (c >= 0x80) {
      // A character typed in UTF-8: the font's code page 437 code for it.
      uint32_t code_point = 0;
      const size_t length = pc::DecodeUtf8(body.data() + k, body.size() - k, &code_point);
      const int code = length ? pc::Cp437FromUnicode(code_point) : -1;
      if (code > 0 && glyph_codes.count(code)) {
        k += length - 1;
        c = code;
      }
    }
    // "{{" is the character '{'.
    const bool brace = c == '{' && k + 1 < body.size() && body[k + 1] == '{';
    if (brace) ++k;
    if (c == '{' && !brace) {
      const size_t close = body.find('}', k);
      const std::string markup =
          body.substr(k, close == std::string::npos ? std::string::npos : close - k + 1);
      int down = 0;
      if (markup == "{smile}") {
        c = 1;
      } else if (markup.size() > 2 && ParseDrop(markup.substr(1, markup.size() - 2), &down)) {
        out->push_back(kMoveDown);
        out->push_back(static_cast<uint8_t>(down));
        y += down;
        x = 0;
        k = close;
        continue;
      } else {
        const std::string nearest = sources::Nearest(markup, {"{smile}"});
        errors->push_back(
            At(line_number,
               "unknown markup '" + sources::Excerpt(markup) + "'" +
                   (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
                   " ({smile} is the face, {+N} draws the rest of the line N rows lower, {{ is "
                   "a '{')"));
        if (close == std::string::npos) break;
        k = close;
        continue;
      }
      k = close;
    } else if (c == ' ') {
      out->push_back(kSpace);
      x += kTextGlyphWidth;
      continue;
    } else if (!glyph_codes.count(c)) {
      size_t length = 1;
      const std::string name = sources::CharacterName(body, k, &length);
      k += length - 1;
      if (!missing.insert(name).second) continue;  // once a line
      errors->push_back(
          At(line_number, name + " is not in the font" +
                              (c == '\t' ? "; use spaces"
                               : *listed ? ""
                                         : " (it has " + FontCharacters(stage.font) + ")")));
      *listed = *listed || c != '\t';
      continue;
    }
    glyphs.push_back({x, y, c});
    out->push_back(static_cast<uint8_t>(c));
    x += kTextGlyphWidth;
  }
  return glyphs;
}

// Reports the first character of a line with a pixel under a logo, and
// the last of its run of characters on that row of glyphs.
void CheckLogos(const TextStage& stage, const std::vector<Glyph>& glyphs, int line_number,
                const std::string& which, Errors* errors) {
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const char* logo = nullptr;
    for (int row = 0; row < kTextGlyphRows && !logo; ++row) {
      for (int column = 0; column < kTextGlyphWidth && !logo; ++column) {
        if (Ink(stage, glyphs[g].code, row, column)) {
          logo = CoveredBy(stage, glyphs[g].x + column, glyphs[g].y + row);
        }
      }
    }
    if (!logo) continue;
    size_t last = g;
    while (last + 1 < glyphs.size() && glyphs[last + 1].y == glyphs[g].y) ++last;
    const int cells = (glyphs[last].x - glyphs[g].x) / kTextGlyphWidth + 1;
    errors->push_back(
        At(line_number, which + " runs under the " + logo + " logo from column " +
                            std::to_string(glyphs[g].x) + " on: end it " + std::to_string(cells) +
                            (cells == 1 ? " cell" : " cells") + " sooner, or move it up"));
    break;
  }
}

// Where a line's characters land: too wide is reported at once, too low
// once the page's length is known (`low`), and a line that fits is checked
// against the logos.
void CheckPlace(const TextStage& stage, const std::vector<Glyph>& glyphs, const PageLine& at,
                std::vector<Low>* low, Errors* errors) {
  const std::string which =
      "page " + std::to_string(at.page) + ", line " + std::to_string(at.page_line);
  int widest = 0, lowest = 0;
  for (const Glyph& g : glyphs) {
    widest = std::max(widest, g.x);
    lowest = std::max(lowest, g.y);
  }
  if (widest > kLastGlyphColumn) {
    const int cells = widest / kTextGlyphWidth + 1;
    const int fit = kLastGlyphColumn / kTextGlyphWidth + 1;
    errors->push_back(At(at.source_line, which + " is " + std::to_string(cells) +
                                             " cells wide, at most " + std::to_string(fit) +
                                             " fit: remove " + std::to_string(cells - fit)));
  }
  if (lowest > kLastTextLineTop) {
    low->push_back({at.source_line, at.page_line, lowest, lowest - at.top});
    return;
  }
  if (widest > kLastGlyphColumn) return;
  CheckLogos(stage, glyphs, at.source_line, which, errors);
}

// The stream's end: @end missing, or the text beyond the intro's room
// from line `over_capacity_line` (0: it fits) on, the stream `size` bytes.
void ReportEnd(bool ended, int last_line, int over_capacity_line, size_t size, Errors* errors) {
  if (!ended) {
    errors->push_back(
        At(last_line, "the text ends without @end; add a line @end after the last page"));
  } else if (over_capacity_line) {
    errors->push_back(At(over_capacity_line,
                         "the text outgrows the intro's room here: it is " + std::to_string(size) +
                             " bytes, the intro holds " + std::to_string(kTextStreamCapacity) +
                             "; remove " + std::to_string(size - kTextStreamCapacity) +
                             " (each character or space is one byte, each line end one more, "
                             "each drop two)"));
  }
}

}  // namespace

std::string FontCharacters(const Font* font) {
  const auto kind = [](int c) {
    return c >= '0' && c <= '9' ? 1 : c >= 'A' && c <= 'Z' ? 2 : c >= 'a' && c <= 'z' ? 3 : 0;
  };
  std::string list;
  std::vector<int> codes;
  for (int c = 0; c < 256; ++c) {
    if (font ? font->has[c] : std::count(FontCodes().begin(), FontCodes().end(), c) > 0) {
      codes.push_back(c);
    }
  }
  for (size_t k = 0; k < codes.size(); ++k) {
    if (codes[k] == 1) continue;  // the face, {smile}
    size_t last = k;
    while (kind(codes[k]) && last + 1 < codes.size() && codes[last + 1] == codes[last] + 1 &&
           kind(codes[last + 1]) == kind(codes[k])) {
      ++last;
    }
    if (!list.empty()) list += ' ';
    list += pc::Cp437ToUtf8(static_cast<uint8_t>(codes[k]));
    if (last > k) list += "-" + pc::Cp437ToUtf8(static_cast<uint8_t>(codes[last]));
    k = last;
  }
  return list;
}

bool ParseText(std::string_view src, Bytes* out, Errors* errors, const TextStage& stage) {
  out->clear();
  const size_t first_error = errors->size();
  const std::set<int> glyph_codes = GlyphCodes(stage);
  const std::vector<Line> lines = sources::SplitLines(src);
  int page = 1;
  int page_lines = 0;  // lines of the page so far
  std::vector<Low> low;
  auto report_low = [&]() { ReportLow(page, page_lines, &low, errors); };
  bool ended = false;
  bool listed = false;  // the font's characters shown once
  int over_capacity_line = 0;
  int last_line = lines.empty() ? 1 : lines.back().number;
  for (const Line& line : lines) {
    const std::string trimmed = Trim(line.text);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    const size_t size_before = out->size();
    if (ended) {
      errors->push_back(
          At(line.number, "nothing may follow @end; found '" + sources::Excerpt(trimmed) + "'"));
      break;
    }
    if (trimmed[0] == '@') {
      const std::string word = trimmed.substr(0, trimmed.find_first_of(" \t"));
      if (trimmed == "@page" || trimmed == "@end") {
        report_low();
        out->push_back(trimmed == "@page" ? kPageEnd : kStreamEnd);
        ended = trimmed == "@end";
        ++page;
        page_lines = 0;
      } else {
        const std::string nearest = sources::Nearest(word, {"@page", "@end"});
        errors->push_back(
            At(line.number, "unknown directive '" + sources::Excerpt(trimmed) + "'" +
                                (nearest.empty() ? "; the directives are @page and @end"
                                                 : "; did you mean " + nearest + "?")));
      }
      if (out->size() > kTextStreamCapacity && !over_capacity_line)
        over_capacity_line = line.number;
      continue;
    }
    // Trailing spaces draw nothing; leading ones place the line.
    std::string text = line.text.substr(0, line.text.find_last_not_of(' ') + 1);
    const size_t bar = text.find('|');
    const std::string prefix = bar == std::string::npos ? "" : Trim(text.substr(0, bar));
    int drop = 0;
    if (bar == std::string::npos) {
      errors->push_back(At(line.number,
                           "a screen line starts with '|', or '+N|' to draw it N "
                           "rows lower; found '" +
                               sources::Excerpt(trimmed) + "'"));
      continue;
    }
    if (!prefix.empty() && !ParseDrop(prefix, &drop)) {
      errors->push_back(At(line.number, "'" + sources::Excerpt(prefix) +
                                            "' before '|': a line drop is +N, N from 0 to 255"));
      continue;
    }
    ++page_lines;
    const int top = kTextFirstRow + kTextLineHeight * (page_lines - 1);
    int y = top;
    if (!prefix.empty()) {
      out->push_back(kMoveDown);
      out->push_back(static_cast<uint8_t>(drop));
      y += drop;
    }
    const std::vector<Glyph> glyphs =
        EncodeLine(text.substr(bar + 1), line.number, y, glyph_codes, stage, &listed, out, errors);
    out->push_back(kLineEnd);
    if (out->size() > kTextStreamCapacity && size_before <= kTextStreamCapacity) {
      over_capacity_line = line.number;
    }
    if (glyphs.empty()) continue;

    CheckPlace(stage, glyphs, {line.number, page_lines, top, page}, &low, errors);
  }
  report_low();
  ReportEnd(ended, last_line, over_capacity_line, out->size(), errors);
  sources::Finish(errors, first_error);
  return errors->size() == first_error;
}

}  // namespace sources
