// The ANSI art codec (content/formats/ansi_art.h): screens written and read back
// unchanged, the SAUCE record, and how the reader runs a file.
#include "content/formats/ansi_art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "advert/assets/assets.h"

namespace {

using Image = std::vector<uint8_t>;

Image Blank() {
  Image image(formats::kScreenBytes);
  for (size_t i = 0; i < image.size(); i += 2) {
    image[i] = ' ';
    image[i + 1] = formats::kBlankAttribute;
  }
  return image;
}

void Set(Image* image, int row, int col, uint8_t code, uint8_t attribute) {
  (*image)[(row * 80 + col) * 2] = code;
  (*image)[(row * 80 + col) * 2 + 1] = attribute;
}

Image Read(const std::string& file) {
  Image image;
  std::vector<std::string> problems;
  EXPECT_TRUE(formats::ReadAnsi("t.ans", file, &image, &problems))
      << (problems.empty() ? "" : problems.front());
  return image;
}

// Every attribute (blink included) on every row, full rows, blank runs in
// a row's middle and at its end, a blank first cell after a full row, and
// an empty row after a full one.
Image EveryAttribute() {
  Image image = Blank();
  for (int k = 0; k < 2000; ++k) {
    const int row = k / 80, col = k % 80;
    if (row == 12 || row == 14) continue;              // empty rows, after a full one
    if (row == 13 && col >= 70) continue;              // trailing blanks
    if (row == 15 && col == 0) continue;               // a blank cell first after a full row
    if (row == 16 && col >= 10 && col < 30) continue;  // a run in the middle
    uint8_t code = static_cast<uint8_t>(k % 256);
    while (formats::IsControlCode(code)) code = static_cast<uint8_t>(code + 1);
    Set(&image, row, col, code, static_cast<uint8_t>(k * 7 % 256));
  }
  return image;
}

TEST(AnsiArt, ScreensComeBackUnchanged) {
  const Image builtin(EndScreen, EndScreen + sizeof EndScreen);
  for (const Image& screen : {builtin, EveryAttribute(), Blank()}) {
    int blanked = -1;
    const std::string file = formats::WriteAnsi(screen.data(), {}, &blanked);
    EXPECT_EQ(blanked, 0);
    EXPECT_EQ(Read(file), screen);
  }
}

TEST(AnsiArt, ControlCodesAreWrittenAsSpaces) {
  Image image = Blank();
  const uint8_t controls[] = {0, 7, 8, 9, 10, 13, 26, 27};
  for (int k = 0; k < 8; ++k) Set(&image, 0, k, controls[k], 0x1E);
  int blanked = 0;
  const Image back = Read(formats::WriteAnsi(image.data(), {}, &blanked));
  EXPECT_EQ(blanked, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(back[k * 2], ' ');
    EXPECT_EQ(back[k * 2 + 1], 0x1E);
  }
}

TEST(AnsiArt, SauceRecord) {
  formats::Sauce sauce;
  sauce.title = "A title that is longer than thirty-five bytes";
  sauce.group = "TRB";
  sauce.date = "19960704";
  const std::string file = formats::WriteAnsi(EndScreen, sauce);
  formats::Sauce read;
  size_t art_end = 0;
  ASSERT_TRUE(formats::FindSauce(file, &read, &art_end));
  EXPECT_EQ(file.size(), art_end + 1 + formats::kSauceSize);
  EXPECT_EQ(file[art_end], 0x1A);
  EXPECT_EQ(read.title, sauce.title.substr(0, 35));
  EXPECT_EQ(read.group, "TRB");
  EXPECT_EQ(read.date, "19960704");
  EXPECT_EQ(read.file_size, art_end);
  EXPECT_EQ(read.columns, 80);
  EXPECT_EQ(read.rows, 25);
  EXPECT_EQ(read.flags, 0);
  EXPECT_EQ(read.font, "IBM EGA");

  // A comment block before the record is not art.
  read.comment_lines = 2;
  const std::string commented =
      "hi\x1A"
      "COMNT" +
      std::string(128, '!') + formats::SauceRecord(read);
  ASSERT_TRUE(formats::FindSauce(commented, &read, &art_end));
  EXPECT_EQ(art_end, 2u);
  Image want = Blank();
  Set(&want, 0, 0, 'h', 7);
  Set(&want, 0, 1, 'i', 7);
  EXPECT_EQ(Read(commented), want);
}

TEST(AnsiArt, ReaderRunsTheFile) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::tuple<int, int, uint8_t, uint8_t>> cells;  // row, col, code, attribute
  };
  const std::string full(80, '=');
  const Case cases[] = {
      {"a full row and CR LF is one row", full + "\r\nb", {{0, 79, '=', 7}, {1, 0, 'b', 7}}},
      {"a full row wraps to the next", full + "b", {{1, 0, 'b', 7}}},
      {"LF alone starts the next row", "a\nb", {{1, 0, 'b', 7}}},
      {"bold, blink, reverse, colours",
       "\x1b[1;5;31;44mx\x1b[0;7;32my\x1b[27;22;25mz",
       {{0, 0, 'x', 0x9C}, {0, 1, 'y', 0x20}, {0, 2, 'z', 0x02}}},
      {"39 and 49", "\x1b[33;41m\x1b[39;49ma", {{0, 0, 'a', 7}}},
      {"cursor moves",
       "\x1b[3;5Ha\x1b[2Ab\x1b[Cc\x1b[5Dd\x1b[2Be\x1b[H!",
       {{0, 5, 'b', 7}, {0, 7, 'c', 7}, {0, 3, 'd', 7}, {2, 4, 'e', 7}, {0, 0, '!', 7}}},
      {"moves stop at the edges",
       "\x1b[99Cx\x1b[99Dy\x1b[99Az",
       {{0, 79, 'x', 7}, {0, 0, 'y', 7}, {0, 1, 'z', 7}}},
      {"save and restore", "ab\x1b[s\x1b[5;5Hx\x1b[uc", {{0, 2, 'c', 7}, {4, 4, 'x', 7}}},
      {"tab and backspace", "a\tb\bc", {{0, 8, 'c', 7}}},
      {"erase to the end of the row",
       "abcd\x1b[2D\x1b[44m\x1b[K",
       {{0, 1, 'b', 7}, {0, 2, ' ', 0x17}, {0, 79, ' ', 0x17}}},
      {"clear the screen", "x\x1b[41m\x1b[2Jy", {{0, 0, 'y', 0x47}, {24, 79, ' ', 0x47}}},
      {"a line end below the last row", std::string(24, '\n') + "x\r\n", {{24, 0, 'x', 7}}},
      {"the end of file byte ends the art", "a\x1A\x1b[99;99Hb", {{0, 0, 'a', 7}, {0, 1, ' ', 7}}},
  };
  for (const Case& c : cases) {
    const Image image = Read(c.file);
    for (const auto& [row, col, code, attribute] : c.cells) {
      EXPECT_EQ(image[(row * 80 + col) * 2], code) << c.what << " at " << row << "," << col;
      EXPECT_EQ(image[(row * 80 + col) * 2 + 1], attribute)
          << c.what << " at " << row << "," << col;
    }
  }
}

TEST(AnsiArt, FaultsAreNamedAndBounded) {
  std::vector<std::string> problems;
  Image image;
  std::string many;
  for (int k = 0; k < 30; ++k) many += "\x1b[9z\n";
  EXPECT_FALSE(formats::ReadAnsi("e.ans", many, &image, &problems));
  ASSERT_EQ(problems.size(), formats::kMaxProblems + 1);
  EXPECT_EQ(problems.back(), "e.ans: and 20 more problems");
  EXPECT_TRUE(image.empty());

  problems.clear();
  EXPECT_FALSE(
      formats::ReadAnsi("e.ans", std::string(formats::kMaxFileBytes + 1, 'x'), &image, &problems));
  EXPECT_EQ(problems, std::vector<std::string>{
                          "e.ans: 262145 bytes; an end screen's ANSI file has at most 262144"});

  problems.clear();
  std::string params = "\x1b[";
  for (int k = 0; k < 40; ++k) params += "1;";
  EXPECT_FALSE(formats::ReadAnsi("e.ans", params + "m", &image, &problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("has more than 16 numbers"), std::string::npos) << problems[0];
}

}  // namespace
