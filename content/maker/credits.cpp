// The advert's settings (advert.txt) and its credits (credits.h).
#include "content/maker/credits.h"

#include <cstdio>
#include <ctime>

#include <algorithm>
#include <cstddef>

#include "content/formats/ansi_art.h"
#include "content/maker/web_page.h"
#include "content/sources/source_text.h"
#include "platform/pc/cp437.h"

namespace maker {
namespace {

// Strips only spaces and tabs, from both ends. A string that is all blanks gives "".
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A page line as a person would name it: letter-spaced words ("S M O K E")
// joined, runs of spaces made one.
std::string Unspaced(const std::string& line) {
  // Groups are separated by runs of two or more spaces, and each group becomes one word. Words are
  // joined by a single space, so "S M O K E  BBS" gives "SMOKE BBS".
  std::string out;
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && line[p] == ' ') ++p;
    if (p >= line.size()) break;
    // A group ends at two spaces in a row.
    size_t end = line.find("  ", p);
    if (end == std::string::npos) end = line.size();
    const std::string group = line.substr(p, end - p);
    // A group counts as letter-spaced when every odd position is a space and no even one is. "S M
    // O K E" (9 characters) passes and loses its spaces, while "AB C" fails at 'B' and is kept as
    // it is. A single character is never spaced.
    bool spaced = group.size() > 1;
    for (size_t k = 0; k < group.size(); ++k) {
      if ((k % 2 == 1) != (group[k] == ' ')) spaced = false;
    }
    std::string word;
    for (size_t k = 0; k < group.size(); ++k) {
      if (!spaced || group[k] != ' ') word += group[k];
    }
    out += (out.empty() ? "" : " ") + word;
    // `end` sits on the double space, which the skipping loop at the top passes over.
    p = end;
  }
  return out;
}

// Page 1's lines with characters, as code page 437 bytes, each unspaced.
std::vector<std::string> FirstPageLines(const Bytes& block) {
  std::vector<std::string> lines;
  // Reads up to kTextStreamCapacity bytes from the Text field, so `block` must hold a whole
  // IntroAssetBlock.
  const uint8_t* text = block.data() + offsetof(IntroAssetBlock, Text);
  std::string line;
  for (size_t p = 0; p < kTextStreamCapacity; ++p) {
    const uint8_t c = text[p];
    if (c == kStreamEnd || c == kPageEnd) break;
    if (c == kMoveDown) {
      // Skips the byte after kMoveDown along with the code itself.
      ++p;
    } else if (c == kLineEnd) {
      // Only lines closed by kLineEnd are kept, and a line that unspaces to nothing is dropped.
      if (!Unspaced(line).empty()) lines.push_back(Unspaced(line));
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  return lines;
}

std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  for (size_t p = 0; p < text.size();) {
    uint32_t cp = 0;
    const size_t n = pc::DecodeUtf8(text.data() + p, text.size() - p, &cp);
    // A byte that does not decode, a code point with no code page 437 code, and code 0 each become
    // '?'. A multi-byte character such as "é" becomes one byte.
    const int code = n ? pc::Cp437FromUnicode(cp) : -1;
    out += code > 0 ? static_cast<char>(code) : '?';
    p += n ? n : 1;
  }
  return out;
}

std::string Cp437ToUtf8(const std::string& text) {
  std::string out;
  for (char c : text) out += pc::Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

}  // namespace

Settings ReadSettings(const Content& content, Problems* problems) {
  Settings settings;
  const auto it = content.files.find(kSettingsFile);
  // Without advert.txt the defaults stand and no problem is added.
  if (it == content.files.end()) return settings;
  const std::string_view src(reinterpret_cast<const char*>(it->second.data()), it->second.size());
  bool seen_title = false, seen_pixels = false;
  auto fault = [&](int line, const std::string& why) {
    problems->push_back(std::string(kSettingsFile) + ":" + std::to_string(line) + ": " + why);
  };
  for (const sources::Line& line : sources::SplitLines(src)) {
    const std::string text = Trim(line.text);
    if (text.empty() || text[0] == ';') continue;
    const size_t colon = text.find(':');
    const std::string name = Trim(text.substr(0, colon));
    // The name ends at the first colon, so "title: a:b" gives the value "a:b".
    const std::string value = colon == std::string::npos ? "" : Trim(text.substr(colon + 1));
    if (colon == std::string::npos || (name != "title" && name != "logo-pixels")) {
      const std::string nearest = sources::Nearest(name, {"title", "logo-pixels"});
      // With no colon, a bare "title" finds itself as nearest, so no suggestion is added.
      fault(line.number,
            "expected 'title: ...' or 'logo-pixels: square' (or vga), found '" +
                sources::Excerpt(text) + "'" +
                (nearest.empty() || nearest == name ? "" : "; did you mean " + nearest + "?"));
    } else if ((name == "title" ? seen_title : seen_pixels)) {
      // A repeated name is reported, and the first value is kept.
      fault(line.number, name + " is there twice");
    } else if (name == "title") {
      seen_title = true;
      if (value.empty()) fault(line.number, "the title is empty");
      settings.title = value;
    } else {
      seen_pixels = true;
      if (value != "square" && value != "vga") {
        fault(line.number,
              "logo-pixels is 'square' (logos drawn at square pixels, made 5:6) or "
              "'vga' (drawn at the intro's own pixels), not '" +
                  sources::Excerpt(value) + "'");
      }
      // Any value but "vga" leaves square pixels, a faulty one included.
      settings.square_logo_pixels = value != "vga";
    }
  }
  return settings;
}

Credits CreditsOf(const Content& content, const Bytes& block) {
  Problems ignored;
  // Problems in advert.txt are dropped here; only its values are used.
  const Settings settings = ReadSettings(content, &ignored);
  Credits credits;
  const auto ans = content.files.find("end.ans");
  formats::Sauce sauce;
  size_t art_end = 0;
  if (ans != content.files.end() &&
      formats::FindSauce(
          std::string_view(reinterpret_cast<const char*>(ans->second.data()), ans->second.size()),
          &sauce, &art_end)) {
    // Only end.ans with a SAUCE record fills these. Title, author and group are trimmed and
    // converted to UTF-8, while the date is only trimmed.
    credits.title = Cp437ToUtf8(Trim(sauce.title));
    credits.author = Cp437ToUtf8(Trim(sauce.author));
    credits.group = Cp437ToUtf8(Trim(sauce.group));
    credits.date = Trim(sauce.date);
  }
  const std::vector<std::string> lines = FirstPageLines(block);
  if (credits.title.empty()) {
    // The board's name: the line of page 1 that names a BBS, else its first.
    auto board = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      std::string upper = l;
      // Uppercases a..z only, so bytes above 127 stay as they are.
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      return upper.find("BBS") != std::string::npos;
    });
    // The order is the settings' title, then a page 1 line holding "BBS" in any case, then page
    // 1's first line, else "". For lines {"WELCOME TO", "the dark bbs"} the second is taken.
    credits.title = !settings.title.empty() ? settings.title
                    : board != lines.end()  ? Cp437ToUtf8(*board)
                    : lines.empty()         ? ""
                                            : Cp437ToUtf8(lines.front());
  }
  if (credits.date.empty()) credits.date = content.today;
  // The page title never takes end.ans's SAUCE title: it is the settings' title or WordsOfPage's.
  credits.page_title = !settings.title.empty() ? settings.title : WordsOfPage(block).title;
  return credits;
}

std::string DateOf(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm day{};
  // The day is taken in UTC. 86400 gives "19700102".
  gmtime_r(&t, &day);
  char date[40];
  std::snprintf(date, sizeof date, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return date;
}

Bytes EndScreenAnsi(const Bytes& block, const Credits& credits) {
  formats::Sauce sauce;
  // The SAUCE widths are 35, 20 and 20. They are cut after conversion, when each character is one
  // byte, so no UTF-8 sequence is split.
  sauce.title = Utf8ToCp437(credits.title).substr(0, 35);
  sauce.author = Utf8ToCp437(credits.author).substr(0, 20);
  sauce.group = Utf8ToCp437(credits.group).substr(0, 20);
  sauce.date = credits.date;
  const std::string art =
      formats::WriteAnsi(block.data() + offsetof(IntroAssetBlock, EndScreen), sauce);
  return Bytes(art.begin(), art.end());
}

}  // namespace maker
