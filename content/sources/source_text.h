// The content's text sources read for people: lines with any line end,
// characters named as a person reads them, the nearest known word for a
// misspelt one, and long lists of faults cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sources {

struct Line {
  int number;  // from 1
  std::string text;
};

// Splits into lines numbered from 1. LF, CR LF and a lone CR each end a line
// (editors on every system write one of the three); a UTF-8 byte-order mark
// at the start is skipped.
std::vector<Line> SplitLines(std::string_view src);

// The character starting at text[at] as a person reads it: "'Ö' (U+00D6)",
// "a tab", "U+0007 (a control character)", "byte 0xC3 (not UTF-8)"; sets
// *length to its bytes in `text`.
std::string CharacterName(std::string_view text, size_t at, size_t* length);

// A code page 437 code shown as a character ("'A'", "'\\'") for lists.
std::string Quoted(int code);

// The word of `known` closest to `word` (at most two edits away, and closer
// than half its length), or "".
std::string Nearest(std::string_view word, const std::vector<std::string>& known);

// A short excerpt of a line for a message: its first 40 bytes (whole UTF-8
// characters), with "..." when it is longer.
std::string Excerpt(std::string_view text);

// Orders "N: ..." faults by their line (faults without a line first), then
// keeps the first kMaxFaults and says how many more there are.
constexpr size_t kMaxFaults = 20;
void Finish(std::vector<std::string>* errors, size_t first);

}  // namespace sources
