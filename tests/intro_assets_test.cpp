// The built-in assets keep every size, colour role, placement and limit the
// intro relies on; the asset compiler refuses sources that break them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "advert/assets/assets.h"
#include "platform/pc/colour.h"
#include "content/sources/asset_block.h"
#include "content/sources/text_pages.h"

namespace {

bool HasOwnGlyph(int c) {
  return c == 1 || c == 33 || c == 34 || c == 40 || c == 41 || (c >= 43 && c <= 59) ||
         (c >= 63 && c <= 90) || c == 92 || (c >= 97 && c <= 122);
}

TEST(IntroPalette, GradientAndRolesHoldAndEveryComponentFades) {
  for (int n = 0; n < 47; ++n) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(DacPalette[3 * n + k], kSmokeGradient[n][k]) << n;
  }
  for (int i = 0; i < 768; ++i) EXPECT_LE(DacPalette[i], 63) << "entry " << i / 3;
  struct Role {
    int entry, r, g, b;
  };
  for (Role role : {Role{47, 0, 0, 0}, Role{55, 63, 0, 0}, Role{80, 63, 63, 63}, Role{96, 63, 0, 0},
                    Role{111, 16, 0, 0}, Role{176, 56, 56, 56}, Role{224, 0, 0, 0},
                    Role{231, 0, 0, 0}, Role{255, 63, 63, 63}}) {
    const uint8_t* e = DacPalette + 3 * role.entry;
    EXPECT_EQ(e[0] * 10000 + e[1] * 100 + e[2], role.r * 10000 + role.g * 100 + role.b)
        << "entry " << role.entry;
  }
}

TEST(IntroFont, GlyphTableFollowsTheCodeList) {
  int below = 0;
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(GlyphFont.Table[c], 96 * below) << "code " << c;
    below += HasOwnGlyph(c) ? 1 : 0;
  }
  EXPECT_EQ(below, 77);
  // Shared bitmaps: 0 is the face, 35 the opening parenthesis, 93 the small a.
  EXPECT_EQ(GlyphFont.Table[0], GlyphFont.Table[1]);
  EXPECT_EQ(GlyphFont.Table[35], GlyphFont.Table[40]);
  EXPECT_EQ(GlyphFont.Table[93], GlyphFont.Table[static_cast<int>('a')]);
}

TEST(IntroFont, GlyphsKeepTheirGapsAndAreDistinct) {
  std::set<std::string> shapes;
  for (int g = 0; g < 77; ++g) {
    const uint8_t* b = GlyphFont.Bitmaps + 96 * g;
    int ink = 0;
    for (int i = 0; i < 96; ++i) {
      const int row = i / 8, col = i % 8;
      EXPECT_LE(b[i], 1);
      if (b[i] && (col == 7 || row == 0 || row == 11)) {
        ADD_FAILURE() << "glyph " << g << " has ink at row " << row << " column " << col;
      }
      ink += b[i];
    }
    EXPECT_GT(ink, 3) << "glyph " << g;
    EXPECT_TRUE(shapes.insert(std::string(b, b + 96)).second) << "glyph " << g << " repeats";
  }
}

// Walks the stream the way the text step lays it out and checks the page
// plan: line counts and kinds per page, drops, glyph positions, codes.
TEST(IntroTextStream, SixPagesInsideTheVisibleLayer) {
  const char* const kLayout[6] = {"DDDDDDEE", "EHDDDDE", "HDDDDDE", "HDDDDE", "HDDDDE", "EEEEE"};
  std::string kinds;
  std::vector<std::string> pages;
  int lines = 0, page_ends = 0, end_codes = 0, widest = 0;
  int text_y = 52, y = 52, x = 0;
  bool drop = false, glyph = false;
  for (int p = 0; p < kTextStreamCapacity; ++p) {
    const int c = TextStream[p];
    ASSERT_LE(c, 122) << "offset " << p;
    if (c == 0 || c == 4) {
      EXPECT_EQ(x + y - text_y + drop + glyph, 0) << "page end inside a line, offset " << p;
      pages.push_back(kinds);
      kinds.clear();
      text_y = y = 52;
      (c == 0 ? end_codes : page_ends)++;
      if (c == 0) {
        EXPECT_EQ(p, kTextStreamCapacity - 1) << "the end code closes the stream";
      }
    } else if (c == 13) {
      kinds += glyph ? (drop ? 'D' : 'H') : (drop ? '?' : 'E');
      ++lines;
      text_y += 16;
      y = text_y;
      x = 0;
      drop = glyph = false;
    } else if (c == 6) {
      EXPECT_EQ(TextStream[p + 1], 6) << "offset " << p;
      EXPECT_FALSE(glyph) << "drop after characters, offset " << p;
      y += TextStream[++p];
      x = 0;
      drop = true;
    } else if (c == 32) {
      x += 8;
    } else {
      EXPECT_TRUE(HasOwnGlyph(c)) << "code " << c << " at offset " << p;
      EXPECT_LE(x, 312);
      EXPECT_GE(y, 52);
      EXPECT_LE(y, 138) << "offset " << p;
      widest = std::max(widest, x + 7);
      glyph = true;
      x += 8;
    }
  }
  EXPECT_EQ(lines, 39);
  EXPECT_EQ(page_ends, 5);
  EXPECT_EQ(end_codes, 1);
  EXPECT_EQ(widest, 303);
  ASSERT_EQ(pages.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pages[i], kLayout[i]) << "page " << i + 1;
}

// No ink of any page falls on a picture pixel that masks the window: the
// compositor would leave it hidden under the logo.
TEST(IntroTextStream, NoTextUnderThePictures) {
  int text_y = 52, y = 52, x = 0;
  for (int p = 0; p < kTextStreamCapacity; ++p) {
    const int c = TextStream[p];
    if (c == 0 || c == 4) {
      text_y = y = 52;
    } else if (c == 13) {
      y = text_y += 16;
      x = 0;
    } else if (c == 6) {
      y += TextStream[++p];
      x = 0;
    } else if (c == 32) {
      x += 8;
    } else {
      const uint8_t* glyph = GlyphFont.Bitmaps + GlyphFont.Table[c];
      for (int i = 0; i < 96; ++i) {
        const int px = x + i % 8, py = y + i / 8, o = 320 * py + px;
        const bool top = py >= 25 && py <= 41 && TopPicture[320 * (py - 6) + px] != 0;
        const bool corner = o >= 46635 && py <= 174 && CornerPicture[o - 320 * 145] != 0;
        EXPECT_FALSE(glyph[i] && (top || corner)) << "offset " << p << " pixel " << px << "," << py;
      }
      x += 8;
    }
  }
}

// Top picture: framebuffer rows 6..41; the logo in columns 7..140, the
// border line in white 80 across row 24, nothing right of the logo where the
// compositor masks (rows 25..41).
TEST(IntroPictures, TopPictureKeepsItsLineColoursAndMask) {
  const std::set<int> colours = [] {
    std::set<int> s = {0, 46, 80, 224};
    for (int n = 176; n <= 191; ++n) s.insert(n);
    return s;
  }();
  int above = 0, inside = 0;
  for (int y = 6; y <= 41; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int v = TopPicture[320 * (y - 6) + x];
      ASSERT_TRUE(colours.count(v)) << "index " << v << " at " << x << "," << y;
      const bool logo = x >= 7 && x <= 140;
      if (y == 24) {
        EXPECT_TRUE(logo ? v != 0 : v == 80) << "border line at column " << x;
      } else if (!logo) {
        EXPECT_EQ(v, 0) << x << "," << y;
      } else if (v != 0) {
        (y < 24 ? above : inside)++;
      }
    }
  }
  EXPECT_GT(above, 500);
  EXPECT_GT(inside, 300);
}

// Corner picture: framebuffer rows 145..199; the logo in columns 234..313,
// the border line in white 255 across row 175, the outline column 234 in
// the window rows, and no mask pixel left of the logo.
TEST(IntroPictures, CornerPictureKeepsItsLineColoursAndMask) {
  const std::set<int> colours = [] {
    std::set<int> s = {0, 46, 55, 224, 255};
    for (int n = 98; n <= 111; ++n) s.insert(n);
    for (int n = 176; n <= 191; ++n) s.insert(n);
    return s;
  }();
  int above = 0, below = 0;
  for (int y = 145; y <= 199; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int v = CornerPicture[320 * (y - 145) + x];
      ASSERT_TRUE(colours.count(v)) << "index " << v << " at " << x << "," << y;
      const bool logo = x >= 234 && x <= 313;
      if (y == 175) {
        EXPECT_TRUE(logo ? v != 0 : v == 255) << "border line at column " << x;
      } else if (!logo) {
        EXPECT_EQ(v, 0) << x << "," << y;
      } else if (v != 0) {
        (y < 175 ? above : below)++;
      }
      if (x == 234 && y >= 146 && y <= 174) {
        EXPECT_EQ(v, 224) << "outline column, row " << y;
      }
    }
  }
  EXPECT_GT(above, 300);
  EXPECT_GT(below, 300);
}

TEST(IntroEndScreen, BlockArtRuleAndCreditsInTextColours) {
  const std::set<int> art = {' ', 176, 177, 178, 219, 220, 221, 222, 223, 254};
  int dots = 0;
  std::string credits;
  for (int cell = 0; cell < 2000; ++cell) {
    const int row = cell / 80, ch = EndScreen[2 * cell], attr = EndScreen[2 * cell + 1];
    EXPECT_EQ(attr & 0x80, 0) << "cell " << cell;
    EXPECT_TRUE(std::set<int>({0, 3, 4, 5, 6, 7}).count(attr >> 4)) << "cell " << cell;
    if (row <= 21) {
      EXPECT_TRUE(art.count(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
          << "row " << row << " character " << ch;
    }
    if (row >= 23) {
      if (ch != ' ') {
        EXPECT_TRUE((attr & 15) == 7 || (attr & 15) == 8) << "cell " << cell;
      }
      dots += ch == 249;
      credits += static_cast<char>(ch);
    }
  }
  EXPECT_EQ(EndScreen[2 * 80 * 22], 220) << "row 22 starts the rule";
  EXPECT_EQ(dots, 5);
  for (const char* role : {"CODE", "MUSiC", "DESiGN", "GFX", "END SCREEN"}) {
    EXPECT_NE(credits.find(role), std::string::npos) << role;
  }
}

std::string ReadSource(const char* name) {
  std::ifstream in(std::string(INTRO_ASSETS_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

std::string Joined(const sources::Errors& errors) {
  std::string all;
  for (const std::string& e : errors) all += e + "\n";
  return all;
}

// Each broken source is refused, with a message that names the fault.
TEST(IntroAssetCompiler, RefusesSourcesThatBreakALimit) {
  const std::string palette = ReadSource("palette.txt");
  const std::string font = ReadSource("font.txt");
  const std::string text = ReadSource("text.txt");
  const auto text_parse = +[](std::string_view src, sources::Bytes* out, sources::Errors* errors) {
    return sources::ParseText(src, out, errors);
  };
  struct Case {
    const char* what;
    bool (*parse)(std::string_view, sources::Bytes*, sources::Errors*);
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"the sources as they stand", sources::ParsePalette, palette, ""},
      {"", sources::ParseFont, font, ""},
      {"", text_parse, text, ""},
      {"component above 63", sources::ParsePalette,
       Replace(palette, "\n255: 63 63 63", "\n255: 64 63 63"), "not 0..63"},
      {"gradient entry changed", sources::ParsePalette,
       Replace(palette, "\n 10:  0 12 17", "\n 10:  0 12 18"), "entry 10 must be"},
      {"ink in column 7", sources::ParseFont,
       Replace(font, "glyph 65 A\n........\n..###...", "glyph 65 A\n........\n..###..#"),
       "column 7"},
      {"ink in row 11", sources::ParseFont,
       Replace(font, "........\n\nglyph 66", "#.......\n\nglyph 66"), "row 11"},
      {"a glyph the font does not hold", sources::ParseFont, Replace(font, "glyph 92", "glyph 91"),
       "glyph '[' (91) is not one the font holds"},
      {"a missing glyph", sources::ParseFont, Replace(font, "glyph 92", "glyph 91"),
       "the glyph '\\' (92) is missing"},
      {"a character the font lacks", text_parse, Replace(text, "TRB ", "T#B "),
       "'#' (U+0023) is not in the font (it has ! \" ( ) + , - . / 0-9 : ; ? @ A-Z \\ a-z)"},
      {"a tab", text_parse, Replace(text, "TRB ", "TRB\t"), "a tab is not in the font; use spaces"},
      {"line too wide", text_parse, Replace(text, "+6| FREE HELP", "+6|    FREE HELP"),
       "page 2, line 4 is 41 cells wide, at most 40 fit: remove 1"},
      {"page too long", text_parse, Replace(text, "|\n|\n@page", "+6|A\n|\n+6|B\n@page"),
       "page 1 holds 9 lines, at most 6 with characters fit: its line 9 would start at row 186, "
       "39 rows below row 147, the lowest a line with characters may start on"},
      {"a misspelt directive", text_parse, Replace(text, "\n@page", "\n@pgae"),
       "unknown directive '@pgae'; did you mean @page?"},
      {"a misspelt face", text_parse, Replace(text, "! {smile}", "! {smiel}"),
       "unknown markup '{smiel}'; did you mean {smile}?"},
      {"no end", text_parse, Replace(text, "\n@end", "\n"), "the text ends without @end"},
      {"past the room", text_parse,
       Replace(text, "\n@end",
               [] {
                 std::string more = "\n";
                 for (int k = 0; k < 10; ++k) more += "@page\n|" + std::string(38, 'X') + "\n";
                 return more + "@end";
               }()),
       "it is 1334 bytes, the intro holds 934; remove 400"},
  };
  for (const Case& c : cases) {
    sources::Bytes out;
    sources::Errors errors;
    const bool ok = c.parse(c.source, &out, &errors);
    if (*c.message == 0) {
      EXPECT_TRUE(ok) << c.what << "\n" << Joined(errors);
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(Joined(errors).find(c.message), std::string::npos) << c.what << "\n"
                                                                   << Joined(errors);
    }
  }
}

TEST(IntroAssetCompiler, RefusesAPictureWithAGapInTheBorderLine) {
  sources::IndexedImage image;
  image.width = 320;
  image.height = 36;
  image.pixels.assign(TopPicture, TopPicture + sizeof TopPicture);
  sources::Bytes out;
  sources::Errors errors;
  EXPECT_TRUE(sources::CheckPicture(sources::PictureKind::kTop, image, &out, &errors))
      << Joined(errors);
  image.pixels[320 * 18 + 200] = 0;    // row 24, right of the logo
  image.pixels[320 * 30 + 150] = 180;  // row 36, right of the logo
  errors.clear();
  EXPECT_FALSE(sources::CheckPicture(sources::PictureKind::kTop, image, &out, &errors));
  const std::string all = Joined(errors);
  EXPECT_NE(all.find("(200, 18): the border line row has a gap"), std::string::npos) << all;
  EXPECT_NE(all.find("(150, 30): outside the logo"), std::string::npos) << all;
}

// A maker's text: any number of pages and lines, CR line ends, every fault
// of a file at once, and the logos' pixels kept clear.
TEST(IntroAssetCompiler, TakesAnyLayoutAndReportsEveryFault) {
  const std::string text = ReadSource("text.txt");
  sources::Bytes builtin, out;
  sources::Errors errors;
  ASSERT_TRUE(sources::ParseText(text, &builtin, &errors));
  EXPECT_EQ(builtin.size(), kTextStreamCapacity);
  EXPECT_EQ(0, std::memcmp(builtin.data(), TextStream, kTextStreamCapacity));
  // Old Mac line ends: CR alone.
  std::string cr = text;
  for (char& c : cr) c = c == '\n' ? '\r' : c;
  EXPECT_TRUE(sources::ParseText(cr, &out, &errors)) << Joined(errors);
  EXPECT_EQ(out, builtin);

  const std::string three = "|  ONE\n+20|TWO\n@page\n|\n|THREE{+40}FOUR\n@page\n+0|FiVE\n@end\n";
  out.clear();
  ASSERT_TRUE(sources::ParseText(three, &out, &errors)) << Joined(errors);
  const sources::Bytes want = {' ', ' ', 'O', 'N', 'E', 13,  6,   20,  'T', 'W', 'O', 13,
                               4,   13,  'T', 'H', 'R', 'E', 'E', 6,   40,  'F', 'O', 'U',
                               'R', 13,  4,   6,   0,   'F', 'i', 'V', 'E', 13,  0};
  EXPECT_EQ(out, want);

  errors.clear();
  EXPECT_FALSE(sources::ParseText("|A\xC3\x96\n|B\tC\n@pgae\n|{x}\n+300|D\n@end\n", &out, &errors));
  const sources::Errors all = {
      "1: '\xC3\x96' (U+00D6) is not in the font (it has " + sources::FontCharacters() + ")",
      "2: a tab is not in the font; use spaces",
      "3: unknown directive '@pgae'; did you mean @page?",
      "4: unknown markup '{x}' ({smile} is the face, {+N} draws the rest of the line N rows "
      "lower; a '{' alone is not in the font)",
      "5: '+300' before '|': a line drop is +N, N from 0 to 255"};
  EXPECT_EQ(errors, all);

  // A long sixth line runs under the corner logo (rows 145.. from column 234).
  const sources::Bytes corner(CornerPicture, CornerPicture + kCornerPictureBytes);
  const sources::Bytes font(reinterpret_cast<const uint8_t*>(&GlyphFont),
                            reinterpret_cast<const uint8_t*>(&GlyphFont) + sizeof GlyphFont);
  const std::string under = "|\n|\n|\n|\n|\n+6|" + std::string(38, 'X') + "\n@end\n";
  errors.clear();
  EXPECT_FALSE(sources::ParseText(under, &out, &errors, {&font, nullptr, &corner}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("6: page 1, line 6 runs under the corner logo from column "),
            std::string::npos)
      << errors[0];
  errors.clear();
  EXPECT_TRUE(sources::ParseText(under, &out, &errors, {&font, nullptr, nullptr}));
  // Faults past the cap are counted.
  std::string many;
  for (int k = 0; k < 25; ++k) many += "|#\n";
  errors.clear();
  EXPECT_FALSE(sources::ParseText(many + "@end\n", &out, &errors));
  ASSERT_EQ(errors.size(), 21u);
  EXPECT_EQ(errors.back(), "and 5 more problems");
}

}  // namespace
