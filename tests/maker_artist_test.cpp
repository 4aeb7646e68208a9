// The maker for artists: a font of their own (more glyphs than the kit's,
// from font.txt or a font file), their own gradient, logos drawn at square
// pixels, their credits and their title.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "content/formats/ansi_art.h"
#include "content/maker/compile.h"
#include "content/maker/credits.h"
#include "content/maker/font_files.h"
#include "content/maker/maker.h"
#include "content/maker/web_page.h"
#include "content/sources/asset_block.h"
#include "tests/support/png_bytes.h"

namespace {

using maker::Bytes;
using maker::Problems;

Bytes Of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

std::string BuiltIn(const char* name) {
  const Bytes& b = maker::BuiltInFiles().at(name);
  return std::string(b.begin(), b.end());
}

// The content's problems, all in one string for a message.
std::string Joined(const Problems& problems) {
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  return all;
}

// The built-in font's glyph of `code` as rows of '#' and '.'.
std::string GlyphRows(const std::string& font_txt, int code) {
  const std::string header = "glyph " + std::to_string(code) + " ";
  const size_t at = font_txt.find(header);
  if (at == std::string::npos) return "";
  std::string rows;
  size_t p = font_txt.find('\n', at) + 1;
  for (int row = 0; row < kTextGlyphRows; ++row, p = font_txt.find('\n', p) + 1) {
    rows += font_txt.substr(p, kTextGlyphWidth);
  }
  return rows;
}

// The intro draws a glyph of the pages beyond the kit's 77 from the block as
// it draws the kit's, in ADVERT.EXE as in the window: the table's offset
// from the font's bitmaps reaches the glyph placed after the song.
TEST(ArtistContent, GlyphsBeyondTheKitsAreDrawnFromTheModuleRoom) {
  maker::Content content;
  content.files["text.txt"] = Of("|SYSOP'S MODS & ANSI #1 <BBS> ~{{x}\n@end\n");
  Bytes block;
  Problems problems;
  ASSERT_TRUE(maker::BuildBlock(content, &block, &problems)) << Joined(problems);

  const IntroAssetBlock saved = IntroAssets;
  std::memcpy(&IntroAssets, block.data(), sizeof IntroAssets);
  const std::string font_txt = BuiltIn("font.txt");
  for (int code : {'#', '&', '\'', '<', '>', '~', '{', 'S', '1'}) {
    std::memset(TextLayer, 0, sizeof TextLayer);
    TextBrightness = 48;
    DrawGlyph(static_cast<uint8_t>(code), 16, 60);
    std::string drawn;
    for (int row = 0; row < kTextGlyphRows; ++row) {
      for (int column = 0; column < kTextGlyphWidth; ++column) {
        drawn += TextLayer[kScreenWidth * (60 + row) + 16 + column] ? '#' : '.';
      }
    }
    EXPECT_EQ(drawn, GlyphRows(font_txt, code)) << "code " << code;
  }
  const size_t module_at =
      offsetof(IntroAssetBlock, Module) - offsetof(IntroAssetBlock, Font.Bitmaps);
  EXPECT_GE(IntroAssets.Font.Table['#'], module_at + IntroAssets.ModuleSize);
  IntroAssets = saved;
}

// The song and the glyphs beyond the kit's share the module's room, and the
// table's 16-bit offsets reach only so far.
TEST(ArtistContent, TheModuleRoomBoundsTheGlyphsBeyondTheKits) {
  Problems problems;
  sources::Font font;
  ASSERT_TRUE(sources::ParseFont(BuiltIn("font.txt"), &font, &problems)) << Joined(problems);
  const Bytes text = {'#', '&', '%', kLineEnd, kStreamEnd};
  struct Case {
    size_t module_size;
    const char* fault;  // "" when it fits
  } cases[] = {
      {3160, ""},
      // The last glyph's offset from the bitmaps is 65,440: 37,446 to the
      // module, the song, three glyphs.
      {65440 - 37446 - 2 * kGlyphBytes, ""},
      {65440 - 37446 - kGlyphBytes,
       "the pages draw 3 characters beyond the kit's 77 ('#' '%' '&'), kept after the song: "
       "with the song's 27898 bytes there is room for 2"},
  };
  for (const Case& c : cases) {
    Bytes font_block, after_song;
    std::string fault;
    const bool placed =
        maker::PlaceFont(font, text, c.module_size, &font_block, &after_song, &fault);
    EXPECT_EQ(placed, *c.fault == 0) << c.module_size;
    EXPECT_EQ(fault, c.fault);
    if (placed) {
      EXPECT_EQ(after_song.size(), 3u * kGlyphBytes);
    }
  }
}

// font.txt: any code the pages can draw, each once, in order.
TEST(ArtistContent, FontSourceTakesAnyDrawableCode) {
  const std::string glyph_rows =
      "........\n.##.....\n.##.....\n.##.....\n.##.....\n.##.....\n"
      ".##.....\n.##.....\n.##.....\n........\n........\n........\n";
  struct Case {
    std::string source;
    std::string error;  // "" when it parses
  } cases[] = {
      {"glyph 148 o umlaut\n" + glyph_rows, ""},
      {"glyph 35 #\n" + glyph_rows + "glyph 254 block\n" + glyph_rows, ""},
      {"glyph 13\n" + glyph_rows,
       "1: glyph 13 is a control code of the text (4, 6 and 13 and the space 32 are never drawn)"},
      {"glyph 32\n" + glyph_rows,
       "1: glyph ' ' (32) is a control code of the text (4, 6 and 13 and the space 32 are never "
       "drawn)"},
      {"glyph 65 A\n" + glyph_rows + "glyph 65 A\n" + glyph_rows,
       "14: glyph 'A' (65) is there twice"},
      {"glyph 66 B\n" + glyph_rows + "glyph 65 A\n" + glyph_rows,
       "14: glyph 'A' (65) is out of place: the glyphs stand in ascending order of their codes"},
  };
  for (const Case& c : cases) {
    sources::Font font;
    Problems errors;
    sources::ParseFont(c.source, &font, &errors);
    EXPECT_EQ(Joined(errors), c.error.empty() ? "" : c.error + "\n") << c.source.substr(0, 12);
  }
  sources::Font font;
  Problems errors;
  ASSERT_TRUE(sources::ParseFont("glyph 148 o umlaut\n" + glyph_rows, &font, &errors));
  EXPECT_TRUE(font.has[148]);
  EXPECT_FALSE(font.has['A']);
  EXPECT_EQ(font.cells[148 * kGlyphBytes + 8 + 1], 1);
}

// A font.png grid, a PSF and a BDF font give the same glyph in its cell,
// and a font too big for the cell is refused by its size.
TEST(ArtistContent, FontFilesGiveTheirGlyphsInTheCell) {
  // 'A' as an 8x8 bitmap, one byte a row, bit 7 leftmost.
  const uint8_t a_rows[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  auto expect_a = [&](const sources::Font& font, const char* what) {
    ASSERT_TRUE(font.has['A']) << what;
    for (int row = 0; row < kTextGlyphRows; ++row) {
      for (int column = 0; column < kTextGlyphWidth; ++column) {
        const bool ink = row >= 1 && row <= 8 && (a_rows[row - 1] & (0x80 >> column));
        EXPECT_EQ(font.cells['A' * kGlyphBytes + row * 8 + column], ink ? 1 : 0)
            << what << " row " << row << " column " << column;
      }
    }
  };
  // PNG: 128x96 of codes 0..127, white on black; 'A' is cell (1, 4).
  std::vector<Bytes> rows(96, Bytes(128, 0));
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (a_rows[row] & (0x80 >> column)) rows[4 * 12 + 1 + row][1 * 8 + column] = 255;
    }
  }
  // PSF1: 256 glyphs of 8 rows.
  Bytes psf = {0x36, 0x04, 0x00, 8};
  psf.resize(4 + 256 * 8, 0);
  std::memcpy(&psf[4 + 'A' * 8], a_rows, 8);
  // BDF: one glyph, its box the font's.
  std::string bdf =
      "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 -1\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
      "BBX 8 8 0 -1\nBITMAP\n";
  char hex[4];
  for (uint8_t r : a_rows) {
    std::snprintf(hex, sizeof hex, "%02X\n", r);
    bdf += hex;
  }
  bdf += "ENDCHAR\nENDFONT\n";
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"font.png", testpng::Png(128, 96, 8, 0, rows)}, {"font.psf", psf}, {"font.bdf", Of(bdf)}};
  for (const Case& c : cases) {
    sources::Font font;
    Problems problems, notes;
    ASSERT_TRUE(maker::ReadFontFile(c.name, c.file, &font, &problems, &notes)) << Joined(problems);
    expect_a(font, c.name);
  }

  Bytes tall = {0x36, 0x04, 0x00, 16};
  tall.resize(4 + 256 * 16, 0);
  struct Fault {
    const char* name;
    Bytes file;
    const char* problem;
  } faults[] = {
      {"font.psf", tall,
       "font.psf: its glyphs are 8x16; the intro's 8x12 cell holds glyphs of at most 8x10 (rows 0 "
       "and 11 are the gap between lines)"},
      {"font.psf", Bytes{0x1F, 0x8B, 8, 0},
       "font.psf: a gzip-compressed font: unpack it first (gunzip)"},
      {"font.png", testpng::Png(128, 120, 8, 0, std::vector<Bytes>(120, Bytes(128, 0))),
       "font.png: a font grid is 16 cells of 8x12 a row: 128x96 (codes 0..127), 128x192 (0..255) "
       "or 128x72 (32..127); it is 128x120"},
      {"font.bdf", Of("STARTFONT 2.1\nFONTBOUNDINGBOX 9 14 0 -3\n"),
       "font.bdf: its glyphs are 9x14; the intro's 8x12 cell holds glyphs of at most 8x10 (rows 0 "
       "and 11 are the gap between lines)"},
  };
  for (const Fault& f : faults) {
    sources::Font font;
    Problems problems, notes;
    EXPECT_FALSE(maker::ReadFontFile(f.name, f.file, &font, &problems, &notes));
    EXPECT_EQ(Joined(problems), std::string(f.problem) + "\n");
  }
}

// Entries 0..46 are the content's own, as long as the gradient keeps what
// the compositor's sum needs: black at 0, never darker further up.
TEST(ArtistContent, TheGradientIsTheContentsWithinWhatTheSmokeNeeds) {
  const std::string palette = BuiltIn("palette.txt");
  auto with = [&](int entry, const char* rgb) {
    std::string p = palette;
    char label[8];
    std::snprintf(label, sizeof label, "%3d:", entry);
    const size_t at = p.find(label);
    const size_t end = p.find_first_of(";\n", at);
    return p.replace(at + 4, end - at - 4, std::string(" ") + rgb + "  ");
  };
  struct Case {
    std::string palette;
    std::string problem;  // "" when it builds
  } cases[] = {
      {with(46, "63 63 63"), ""},
      {with(10, "0 12 20"), ""},
      {with(0, "0 0 1"),
       "palette.txt:4: entry 0 must be 0 0 0 (black: the empty smoke window and the pictures' "
       "black edge)"},
      {with(20, "0 10 10"),
       "palette.txt:24: entry 20 is darker than entry 19 before it: the smoke and text gradient "
       "never darkens upwards (the intro adds smoke and text to find the entry)"},
  };
  for (const Case& c : cases) {
    maker::Content content;
    content.files["palette.txt"] = Of(c.palette);
    Problems problems = maker::Check(content);
    EXPECT_EQ(Joined(problems), c.problem.empty() ? "" : c.problem + "\n");
  }
}

// A disc drawn at square pixels, 42x42, is 42x35 in the intro's 5:6 pixels
// (a circle on a 4:3 screen); with logo-pixels: vga it is taken as drawn,
// and must then fit the picture's 36 rows.
TEST(ArtistContent, LogosDrawnAtSquarePixelsAreMadeFiveSixths) {
  const int d = 42;
  std::vector<Bytes> rows(d, Bytes(4 * d, 0));
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      const double dx = x + 0.5 - d / 2.0, dy = y + 0.5 - d / 2.0;
      if (dx * dx + dy * dy <= (d / 2.0) * (d / 2.0)) {
        std::memcpy(&rows[y][4 * x], "\xFF\xC8\x00\xFF", 4);
      }
    }
  }
  maker::Content content;
  content.files["top-logo.png"] = testpng::Png(d, d, 8, 6, rows);
  Bytes block;
  Problems problems, notes;
  ASSERT_TRUE(maker::BuildBlock(content, &block, &problems, &notes)) << Joined(problems);
  EXPECT_NE(Joined(notes).find("top-logo.png: drawn at square pixels, 42x42 made 42x35"),
            std::string::npos)
      << Joined(notes);
  // The logo's rows and columns in the picture (its border line row aside).
  int top = 99, bottom = -1, left = 999, right = -1;
  const uint8_t* picture = block.data() + offsetof(IntroAssetBlock, Top);
  for (int y = 0; y < kTopPictureRows; ++y) {
    if (y + kTopPictureFirstRow == kTopBorderRow) continue;
    for (int x = 0; x < kTopPictureColumns; ++x) {
      if (picture[y * kScreenWidth + x] == 0) continue;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  }
  EXPECT_EQ(right - left + 1, 42);
  EXPECT_EQ(bottom - top + 1, 35);

  content.files["advert.txt"] = Of("logo-pixels: vga\n");
  EXPECT_EQ(Joined(maker::Check(content)),
            "top-logo.png: the logo may be at most 134x36 (at the intro's own pixels, "
            "logo-pixels: vga), it is 42x42\n");
}

// The credits: end.ans's SAUCE, else the board's name from page 1 and the
// day of the build; the title: advert.txt's, else page 1's first line.
TEST(ArtistContent, CreditsAndTitleComeFromTheContent) {
  formats::Sauce sauce;
  sauce.title = "Sysop's Mods";
  sauce.author = "Pixelwitch";
  sauce.group = "Mods & ANSI";
  sauce.date = "19960401";
  const Bytes screen(formats::kScreenBytes, 0x07);
  std::string end_ans = formats::WriteAnsi(screen.data(), sauce);

  struct Case {
    const char* what;
    maker::Files files;
    maker::Credits credits;
  } cases[] = {
      {"the kit's content",
       {},
       {"SMOKE SiGNAL BBS", "", "", "20261213", "THiS FiLE PASSED THROUGH"}},
      {"SAUCE and a title",
       {{"end.ans", Of(end_ans)}, {"advert.txt", Of("; ours\ntitle: Mods & ANSI #1\n")}},
       {"Sysop's Mods", "Pixelwitch", "Mods & ANSI", "19960401", "Mods & ANSI #1"}},
      {"a title, no SAUCE",
       {{"advert.txt", Of("title: NiGHT OWL\n")}},
       {"NiGHT OWL", "", "", "20261213", "NiGHT OWL"}},
  };
  for (const Case& c : cases) {
    maker::Content content{c.files, "20261213"};
    Bytes block;
    Problems problems;
    ASSERT_TRUE(maker::BuildBlock(content, &block, &problems)) << c.what << Joined(problems);
    const maker::Credits credits = maker::CreditsOf(content, block);
    EXPECT_EQ(credits.title, c.credits.title) << c.what;
    EXPECT_EQ(credits.author, c.credits.author) << c.what;
    EXPECT_EQ(credits.group, c.credits.group) << c.what;
    EXPECT_EQ(credits.date, c.credits.date) << c.what;
    EXPECT_EQ(credits.page_title, c.credits.page_title) << c.what;
    // ADVERT.ANS carries them, 80x25 in the VGA's font.
    const Bytes ansi_file = maker::EndScreenAnsi(block, credits);
    formats::Sauce read;
    size_t art_end = 0;
    ASSERT_TRUE(formats::FindSauce(
        std::string_view(reinterpret_cast<const char*>(ansi_file.data()), ansi_file.size()), &read,
        &art_end));
    EXPECT_EQ(read.author, c.credits.author) << c.what;
    EXPECT_EQ(read.date, c.credits.date) << c.what;
    EXPECT_EQ(read.font, "IBM VGA") << c.what;
  }

  struct Fault {
    const char* settings;
    const char* problem;
  } faults[] = {
      {"titel: X\n",
       "advert.txt:1: expected 'title: ...' or 'logo-pixels: square' (or vga), "
       "found 'titel: X'; did you mean title?"},
      {"title: A\ntitle: B\n", "advert.txt:2: title is there twice"},
      {"title:\n", "advert.txt:1: the title is empty"},
      {"logo-pixels: round\n",
       "advert.txt:1: logo-pixels is 'square' (logos drawn at square pixels, made 5:6) or 'vga' "
       "(drawn at the intro's own pixels), not 'round'"},
  };
  for (const Fault& f : faults) {
    maker::Content content;
    content.files["advert.txt"] = Of(f.settings);
    EXPECT_EQ(Joined(maker::Check(content)), std::string(f.problem) + "\n");
  }
}

// The pages take any character the font has, typed in UTF-8, and name one
// it lacks as the character.
TEST(ArtistContent, PagesTakeTheFontsCharacters) {
  const std::string font = BuiltIn("font.txt") + "\nglyph 148 o umlaut\n" +
                           "........\n.#..#...\n........\n.####...\n##..##..\n##..##..\n"
                           "##..##..\n.####...\n........\n........\n........\n........\n";
  maker::Content content;
  content.files["font.txt"] = Of(font);
  content.files["text.txt"] = Of("|K\xC3\xB6LN {{X} \xC3\x84\n@end\n");
  const std::string problems = Joined(maker::Check(content));
  EXPECT_EQ(problems.substr(0, problems.find(" (it has")),
            "text.txt:1: '\xC3\x84' (U+00C4) is not in the font");
  content.files["text.txt"] = Of("|K\xC3\xB6LN {{X}\n@end\n");
  Bytes block;
  Problems none;
  ASSERT_TRUE(maker::BuildBlock(content, &block, &none)) << Joined(none);
  const uint8_t* text = block.data() + offsetof(IntroAssetBlock, Text);
  EXPECT_EQ(std::string(text, text + 8), "K\x94LN {X}");
}

}  // namespace
