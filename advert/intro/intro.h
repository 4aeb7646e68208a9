// advert's intro: the driver, the smoke field, the text pages and the frame
// compositor. Plain procedures over program-global state; nothing is
// allocated.
#pragma once

#include <cstdint>

#include "platform/video.h"

// ---- Screen layout (mode 13h, 320 x 200) -------------------------------------

constexpr uint16_t kScreenWidth = kMode13hWidth;
// The border lines, drawn in colour 255 during the opening.
constexpr uint16_t kTopBorderRow = 24;
constexpr uint16_t kBottomBorderRow = 175;
constexpr uint8_t kBorderColour = 255;
// TopPicture: rows 6..41, its first 141 columns shown (at the left edge).
constexpr uint16_t kTopPictureFirstRow = 6;
constexpr uint16_t kTopPictureRows = 36;
constexpr uint16_t kTopPictureColumns = 141;
// CornerPicture: rows 145..199, from column 235 on (at the right edge).
constexpr uint16_t kCornerPictureFirstRow = 145;
constexpr uint16_t kCornerPictureRows = 55;
constexpr uint16_t kCornerPictureFirstColumn = 235;
// The pictures mask the smoke window where their pixels are not 0: rows
// up to 41 (TopPicture), and from row 145, column 235 on (CornerPicture).
constexpr uint16_t kTopMaskLastRow = kTopPictureFirstRow + kTopPictureRows - 1;
constexpr uint16_t kCornerMaskFirstColumn = kCornerPictureFirstColumn;
// The pictures as the asset block holds them: whole framebuffer rows.
constexpr uint16_t kTopPictureBytes = kTopPictureRows * kScreenWidth;        // 11,520
constexpr uint16_t kCornerPictureBytes = kCornerPictureRows * kScreenWidth;  // 17,600

// The smoke and text gradient, palette entries 0..46 as red, green, blue:
// the compositor writes (smoke + text level) / 4 as the palette index, so
// these entries are the animation's only colours.
constexpr uint8_t kGradientEntries = 47;
inline constexpr uint8_t kSmokeGradient[kGradientEntries][3] = {
    {0, 0, 0},    {0, 1, 1},    {0, 1, 3},    {0, 3, 4},    {0, 4, 6},    {0, 5, 8},
    {0, 7, 10},   {0, 8, 12},   {0, 9, 14},   {0, 11, 16},  {0, 12, 17},  {0, 13, 18},
    {0, 14, 19},  {0, 14, 20},  {0, 15, 21},  {0, 16, 22},  {0, 16, 23},  {0, 17, 23},
    {0, 17, 24},  {0, 18, 25},  {0, 18, 25},  {0, 19, 26},  {0, 19, 27},  {0, 20, 27},
    {0, 20, 28},  {0, 21, 29},  {1, 22, 30},  {2, 24, 32},  {3, 25, 33},  {5, 27, 35},
    {7, 29, 36},  {9, 30, 38},  {12, 32, 39}, {14, 34, 41}, {17, 36, 43}, {19, 38, 44},
    {22, 39, 46}, {25, 41, 47}, {28, 43, 49}, {31, 45, 50}, {35, 47, 52}, {38, 49, 53},
    {42, 51, 55}, {46, 54, 56}, {50, 56, 58}, {54, 58, 60}, {58, 60, 61},
};

// ---- Driver ------------------------------------------------------------------

// The opening: 80 border-line steps, then 142 slide-in steps, one retrace
// each. Loop frame N ends at retrace kOpeningRetraces + N.
constexpr uint16_t kBorderSteps = 80;
constexpr uint16_t kSlideSteps = 142;
constexpr uint16_t kOpeningRetraces = kBorderSteps + kSlideSteps;

// 0 until a key is seen, then counts frames; seeding stops while it is not 0.
extern uint8_t ExitCounter;
// Spaces the keyboard queries five frames apart.
extern uint8_t KeyCheckCounter;

// The program's exit code when a key has ended the intro.
constexpr uint8_t kIntroExitCode = 69;

// The whole program, its four parts in order: IntroStartUp,
// OpeningSequence, FrameLoopPass until it returns false, IntroShutDown
// (which exits kIntroExitCode).
[[noreturn]] void IntroDriver();
// Mode 13h, the palette, the player initialised and its tick hook installed.
void IntroStartUp();
// kBorderSteps border-line steps, then kSlideSteps slide-in steps, one
// retrace each.
void OpeningSequence();
// The opening's last frame drawn at once: the whole border lines and both
// pictures in their places.
void DrawOpeningEnd();
// DacPalette to the DAC, all 256 entries.
void SendPalette();
// One pass of the frame loop: LoopFrameStep, WaitRetrace, then the exit
// logic. Returns false when the loop is to be left.
bool FrameLoopPass();
// One frame of the loop's work before its retrace: smoke seeded (until a
// key is seen) and diffused, the text pages stepped, the frame composited.
void LoopFrameStep();
// The palette faded out with the music on, the tick hook removed, the chip
// silenced, the end screen in 80 x 28 text mode; exits kIntroExitCode.
[[noreturn]] void IntroShutDown();

// Puts every intro variable and buffer back to its program-start value (for
// tests and repeated runs in one process), the palette that the fade lowers
// included.
void IntroResetState();

// ---- Smoke field -------------------------------------------------------------

constexpr uint16_t kSmokeRowBytes = 80;
constexpr uint16_t kSmokeRows = 620;
constexpr uint16_t kSmokeBandBytes = 12400;  // 155 rows
constexpr uint16_t kSmokeFieldBytes = 49600;
// Band 3's first byte: the smoke under window row 0.
constexpr uint16_t kSmokeShownOffset = 37200;

extern uint8_t SmokeField[kSmokeFieldBytes];
extern uint16_t RandomSeed;

// RandomSeed = RandomSeed * 0x8405 + 1 (mod 65536); returns the new value.
uint16_t NextRandom();
// Overwrites rows 1..154 with 1,760 runs of 7 bytes, each 0 or 254.
void SeedSmoke();
// One in-place five-point averaging pass over offsets 80..49,519.
void DiffuseSmoke();

// ---- Text pages --------------------------------------------------------------

constexpr uint16_t kTextLayerRows = 175;
constexpr uint16_t kTextLayerBytes = 56000;
constexpr uint16_t kTextFirstRow = 52;
// Each line starts this many rows below the one before, whatever its drops.
constexpr uint8_t kTextLineHeight = 16;
// A glyph cell: 8 columns (the last always empty) by 12 rows (the first and
// last always empty). The font has kFontGlyphs bitmaps of kGlyphBytes.
constexpr uint8_t kTextGlyphWidth = 8;
constexpr uint8_t kTextGlyphRows = 12;
constexpr uint16_t kFontGlyphs = 77;
constexpr uint16_t kGlyphBytes = uint16_t{kTextGlyphWidth} * kTextGlyphRows;
// Where a glyph cell may start so that it lies inside the layer (its rows
// are all shown: the window ends with the layer's last row).
constexpr uint16_t kLastGlyphColumn = kScreenWidth - kTextGlyphWidth;  // 312
constexpr uint16_t kLastGlyphRow = kTextLayerRows - kTextGlyphRows;    // 163
// A key waiting cuts a pass after one character and the rest of the line
// becomes the next line, one line lower; so a line with characters starts
// at most one line height above the last glyph row.
constexpr uint16_t kLastTextLineTop = kLastGlyphRow - kTextLineHeight;  // 147

// The text stream's control codes; every other code is a character.
constexpr uint8_t kStreamEnd = 0;  // fade out, start again at offset 0
constexpr uint8_t kPageEnd = 4;    // fade out, the next page follows
constexpr uint8_t kMoveDown = 6;   // then n: the rest of the line n rows lower, column 0
constexpr uint8_t kLineEnd = 13;
constexpr uint8_t kSpace = 32;
// The stream's room in the asset block, its end code included; the bytes
// after the end code are never read.
constexpr uint16_t kTextStreamCapacity = 934;
// The text level of a finished line; a line being drawn rises towards it.
constexpr uint8_t kFinishedLevel = 48;

// 175 rows of 320 pixels: 0 = no text, otherwise the level last drawn with.
extern uint8_t TextLayer[kTextLayerBytes];
extern uint16_t TextY;
extern uint16_t TextPos;
extern int8_t PageTimer;
extern uint8_t PageFading;
extern uint8_t TextBrightness;

// One frame's step of the text pages.
void TextStep();
// Draws code c's glyph with its top-left pixel at (x, y) in TextBrightness;
// returns x + 8.
uint16_t DrawGlyph(uint8_t c, uint16_t x, uint16_t y);

// ---- Frame compositor --------------------------------------------------------

constexpr uint16_t kWindowFirstRow = 25;
constexpr uint16_t kWindowRows = 150;

// Rewrites framebuffer rows 25..174 from the smoke and the text layer, leaving
// the pictures' pixels alone.
void CompositeFrame();
