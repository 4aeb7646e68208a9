// ANSI art: the BBS scene's file format for text screens, and the end
// screen in it. One home for the format: the SAUCE record, the escape
// sequences read and written, and the colour numbering.
//
// A file is code page 437 bytes with ANSI escape sequences, then optionally
// an end-of-file byte (0x1A), a comment block and a SAUCE record:
//
//   art bytes ... 0x1A ["COMNT" + 64 bytes per comment line] SAUCE record
//
// The SAUCE record is the last kSauceSize (128) bytes of the file, its
// fields at the offsets of SauceField below: the id "SAUCE" and version
// "00"; title, author and group (space-padded CP437); the date CCYYMMDD;
// the art's size in bytes before the 0x1A (32 bits little-endian); data
// type (1 character) and file type (0 ASCII, 1 ANSI); TInfo1 columns,
// TInfo2 rows, TInfo3 and TInfo4 (16 bits little-endian each); the number
// of comment lines; TFlags (bit 0 iCE colours: attribute bit 7 is a bright
// background, not blinking; bits 1-2 letter spacing, bits 3-4 aspect
// ratio); TInfoS, the font's name, zero-padded.
//
// Reading (ReadAnsi): the art's bytes, up to the first 0x1A, run on an 80x25
// screen that starts blank (spaces in light grey on black, code 0x07):
//   CR               column 1 of the row
//   LF               column 1 of the next row (files saved with LF alone
//                    read as those with CR LF)
//   TAB              the next column that is a multiple of 8 (from 0)
//   BS               one column left; BEL and NUL are ignored
//   ESC[...m         SGR: 0 reset, 1 bold (bright foreground), 5 blink
//                    (attribute bit 7), 7 reverse, 22 / 25 / 27 their ends,
//                    30..37 foreground, 39 its default, 40..47 background,
//                    49 its default; none = 0
//   ESC[r;cH / f     cursor to row r, column c (from 1; 1 when left out)
//   ESC[nA B C D     cursor up, down, right, left by n (1 when left out),
//                    stopping at the screen's edges (below the last row
//                    only moves count, see below)
//   ESC[s, ESC[u     save, restore the cursor
//   ESC[K / 0K 1K 2K erase to the end of the row, from its start, the row
//   ESC[J / 0J 1J 2J erase to the end of the screen, from its start, the
//                    screen (2J also homes the cursor, as ANSI.SYS does)
//   ESC[?7h          auto-wrap on (it always is); ignored
//   other bytes      a character in the current attribute
// Erased cells become spaces in the current attribute. A character written
// at column 80 leaves the cursor waiting there; the next character starts
// the next row first, while CR or LF end the row as they would anyway: so a
// full 80-column row followed by CR LF is one row, not two (the wrap that
// ANSI editors expect). The cursor may go below row 25 (a last CR LF, a
// cursor move), but a character there does not fit and is refused.
//
// The attribute is background x 16 + foreground in the VGA's colour order
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light
// grey, +8 bright); ANSI numbers the colours black, red, green, yellow,
// blue, magenta, cyan, white. Reverse swaps the two colours before bold
// brightens the foreground. Blink sets bit 7. The intro shows the end screen
// in text mode with the VGA's default blinking, so bit 7 blinks there: a
// file with the SAUCE iCE flag that uses a bright background cannot be
// shown as drawn and is refused where the first such cell lies.
//
// Every fault is reported as "NAME:LINE:COLUMN: reason", the line and the
// column of the byte in the file (from 1, lines counted by LF, columns in
// bytes). Bounds: files up to kMaxFileBytes; an escape sequence up to
// kMaxParameters numbers, each up to 9999.
//
// Writing (WriteAnsi): ESC[0m ESC[2J ESC[H, then the 25 rows top to bottom
// with the fewest SGR changes (a change that must clear bold or blink
// starts with 0; ANSI.SYS knows no 22 or 25), a row's trailing blank cells
// (space, 0x07) left out and runs of them inside a row written as spaces or
// skipped with ESC[nC, CR LF after a row shorter than 80 columns and nothing
// after a full one: a terminal that wraps at once and one that waits both
// start the next row there, and none wraps twice. The row after a full one
// begins with a character, even a blank one: in both kinds of terminal only
// a character lands on that row's first column. The last row gets no line end, and the file
// ends with ESC[0m, then 0x1A and the SAUCE record (no comments, 80 columns,
// 25 rows, font "IBM EGA": the intro's 8x14 characters). The iCE flag is
// never set: the intro blinks, so an attribute with bit 7 is written with
// SGR 5 as blinking, as the intro shows it. Codes that a terminal takes as
// controls (0, BEL, BS, TAB, LF, CR, 0x1A, ESC) cannot be written as
// characters (a terminal would act on them): such cells are written as
// spaces in their attribute and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace formats {

constexpr int kColumns = kTextModeColumns;
constexpr int kRows = kTextModeRows;
constexpr size_t kScreenBytes = kTextModeScreenBytes;  // character, attribute; row by row
constexpr uint8_t kBlankAttribute = 0x07;              // light grey on black

constexpr size_t kSauceSize = 128;

// Where each field of a SAUCE record lies in its 128 bytes.
struct SauceField {
  size_t offset;
  size_t size;
};
namespace sauce {
constexpr SauceField kId = {0, 7};  // "SAUCE00"
constexpr SauceField kTitle = {7, 35};
constexpr SauceField kAuthor = {42, 20};
constexpr SauceField kGroup = {62, 20};
constexpr SauceField kDate = {82, 8};
constexpr SauceField kFileSize = {90, 4};
constexpr SauceField kDataType = {94, 1};
constexpr SauceField kFileType = {95, 1};
constexpr SauceField kColumns = {96, 2};  // TInfo1
constexpr SauceField kRows = {98, 2};     // TInfo2
constexpr SauceField kInfo3 = {100, 2};
constexpr SauceField kInfo4 = {102, 2};
constexpr SauceField kCommentLines = {104, 1};
constexpr SauceField kFlags = {105, 1};  // TFlags
constexpr SauceField kFont = {106, 22};  // TInfoS
static_assert(kFont.offset + kFont.size == kSauceSize);
}  // namespace sauce
constexpr size_t kCommentLineSize = 64;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kDataTypeCharacter = 1;
constexpr uint8_t kFileTypeAscii = 0;
constexpr uint8_t kFileTypeAnsi = 1;
constexpr uint8_t kFlagIceColours = 0x01;

constexpr size_t kMaxFileBytes = 256 * 1024;
constexpr int kMaxParameters = 16;
constexpr int kMaxNumber = 9999;
constexpr size_t kMaxProblems = 10;

struct Sauce {
  std::string title;   // up to 35 bytes
  std::string author;  // up to 20
  std::string group;   // up to 20
  std::string date;    // CCYYMMDD
  uint32_t file_size = 0;
  uint8_t data_type = kDataTypeCharacter;
  uint8_t file_type = kFileTypeAnsi;
  uint16_t columns = kColumns;  // TInfo1
  uint16_t rows = kRows;        // TInfo2
  uint8_t comment_lines = 0;
  uint8_t flags = 0;  // TFlags
  std::string font;   // TInfoS
};

// The SAUCE record at the end of `file`, if it has one, and where the art
// ends: before the comment block and the record, and before the first 0x1A.
bool FindSauce(std::string_view file, Sauce* sauce, size_t* art_end);

// The 128 bytes of a SAUCE record.
std::string SauceRecord(const Sauce& sauce);

// Reads an ANSI file (named `name` in the messages) into the 4,000 bytes of
// an 80x25 text screen. False with the faults, at most kMaxProblems of them
// and then one line with how many more, in `problems`.
bool ReadAnsi(const std::string& name, std::string_view file, std::vector<uint8_t>* image,
              std::vector<std::string>* problems);

// The screen `image` (kScreenBytes) as an ANSI file with `sauce`'s title,
// author, group and date; `blanked`, when given, receives the number of
// cells written as spaces because their code is a terminal control.
std::string WriteAnsi(const uint8_t* image, const Sauce& sauce, int* blanked = nullptr);

// True for the codes that WriteAnsi cannot write as characters.
bool IsControlCode(uint8_t code);

}  // namespace formats
