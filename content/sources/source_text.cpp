/*
 * Helpers that turn source text and faults into messages people can read: numbered lines, names
 * for characters, a suggestion for a misspelt word, a shortened line, and a sorted, capped fault
 * list. They share no state. Finish sorts faults by the number before their ':'.
 */
#include "content/sources/source_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "platform/pc/cp437.h"

namespace sources {

std::vector<Line> SplitLines(std::string_view src) {
  if (src.substr(0, 3) == "\xEF\xBB\xBF") src.remove_prefix(3);
  std::vector<Line> lines;
  size_t start = 0;
  int number = 1;
  while (start < src.size()) {
    size_t end = src.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = src.size();
    lines.push_back({number++, std::string(src.substr(start, end - start))});
    start = end + 1;
    // CR LF is skipped as one line end.
    if (end + 1 < src.size() && src[end] == '\r' && src[end + 1] == '\n') ++start;
  }
  return lines;
}

std::string CharacterName(std::string_view text, size_t at, size_t* length) {
  uint32_t code = 0;
  *length = pc::DecodeUtf8(text.data() + at, text.size() - at, &code);
  char buf[48];
  // A length of 0 is taken as invalid UTF-8; one byte is reported so that the caller moves past
  // it.
  if (*length == 0) {
    *length = 1;
    std::snprintf(buf, sizeof buf, "byte 0x%02X (not UTF-8)", static_cast<unsigned char>(text[at]));
    return buf;
  }
  if (code == '\t') return "a tab";
  // Covers the C0 controls below 32 and DEL with the C1 range.
  if (code < 32 || (code >= 0x7F && code < 0xA0)) {
    std::snprintf(buf, sizeof buf, "U+%04X (a control character)", static_cast<unsigned>(code));
    return buf;
  }
  std::snprintf(buf, sizeof buf, " (U+%04X)", static_cast<unsigned>(code));
  return "'" + std::string(text.substr(at, *length)) + "'" + buf;
}

std::string Quoted(int code) {
  return "'" + pc::Cp437ToUtf8(static_cast<uint8_t>(code)) + "'";
}

std::string Nearest(std::string_view word, const std::vector<std::string>& known) {
  std::string best;
  // Only distances 0 to 2 are accepted. The test is strict, so on a tie the earlier known word
  // wins.
  size_t best_distance = 3;
  for (const std::string& k : known) {
    // Edit distance, with a swap of two neighbours as one edit.
    const size_t n = word.size(), m = k.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
      for (size_t j = 1; j <= m; ++j) {
        const bool same = std::tolower(word[i - 1]) == std::tolower(k[j - 1]);
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
        if (i > 1 && j > 1 && word[i - 1] == k[j - 2] && word[i - 2] == k[j - 1]) {
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
      }
    }
    // "@pge" against "@page" has distance 1, and 2 < 5, so it is suggested. "ab" against "xy" has
    // distance 2, and 4 < 2 fails.
    if (d[n][m] < best_distance && 2 * d[n][m] < std::max(n, m)) {
      best_distance = d[n][m];
      best = k;
    }
  }
  return best;
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return std::string(text);
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

void Finish(std::vector<std::string>* errors, size_t first) {
  const auto line_of = [](const std::string& e) {
    size_t digits = e.find_first_not_of("0123456789");
    // Faults without a leading "digits:" get 0 and sort first. The stable sort keeps the order
    // among faults on the same line.
    if (digits == 0 || digits == std::string::npos || e[digits] != ':') return 0L;
    return std::stol(e.substr(0, digits));
  };
  // Only faults from `first` on are sorted and counted, so earlier faults stay as they were.
  std::stable_sort(
      errors->begin() + static_cast<long>(first), errors->end(),
      [&](const std::string& a, const std::string& b) { return line_of(a) < line_of(b); });
  const size_t count = errors->size() - first;
  // With 25 new faults, 20 are kept and "and 5 more problems" is added.
  if (count > kMaxFaults) {
    errors->resize(first + kMaxFaults);
    errors->push_back("and " + std::to_string(count - kMaxFaults) + " more problems");
  }
}

}  // namespace sources
