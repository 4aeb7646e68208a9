// The advert's settings and its credits.
//
// advert.txt, the settings, one "name: value" a line, ';' comments:
//   title: WORDS        the built page's title and installed name (default:
//                       the first line of text page 1)
//   logo-pixels: square the logo files are drawn at square pixels and made
//                       5:6, the intro's pixels (the default), or
//   logo-pixels: vga    drawn at the intro's own pixels, taken as they are
//
// The credits, for ADVERT.ANS's SAUCE record and the built page: end.ans's
// own SAUCE title, author, group and date; without them, the board's name
// (the settings' title, else the line of page 1 that names a BBS, else
// page 1's first line) and the day of the build.
#pragma once

#include <cstdint>
#include <string>

#include "content/maker/maker.h"

namespace maker {

constexpr const char* kSettingsFile = "advert.txt";

struct Settings {
  std::string title;  // UTF-8; empty: the default
  bool square_logo_pixels = true;
};
// The content's settings; each fault of advert.txt as "advert.txt:LINE: ...".
Settings ReadSettings(const Content& content, Problems* problems);

// All UTF-8 but the date, CCYYMMDD.
struct Credits {
  std::string title;
  std::string author;
  std::string group;
  std::string date;
  std::string page_title;  // the built page's title
};
Credits CreditsOf(const Content& content, const Bytes& block);

// A day as CCYYMMDD, from seconds since 1970 (UTC).
std::string DateOf(int64_t seconds);

// The end screen of a content block as ANSI art with a SAUCE record that
// carries `credits` (ansi_art.h), as build writes it to ADVERT.ANS
// (kAnsiFile).
Bytes EndScreenAnsi(const Bytes& block, const Credits& credits);

}  // namespace maker
