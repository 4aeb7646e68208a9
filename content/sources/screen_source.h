// A text-screen source (the format is described in textscreen.cpp): parsed
// into 80x25 screen images and blocks of plain file art. Shared by textscreen
// and the advert maker; it reads no file and reports a fault of the source
// as "NAME:LINE: reason".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/video.h"

namespace sources {

constexpr int kColumns = kTextModeColumns;
constexpr int kRows = kTextModeRows;
constexpr size_t kScreenBytes = kRows * kColumns * 2;

// Code 0 shows the same blank glyph as the space, yet it is a different byte
// in the image. A source spells it U+2400 (symbol for null) so that the two
// stay apart and an editor shows where code 0 lies.
constexpr uint32_t kCodeZero = 0x2400;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

struct ArtBlock {
  std::string name;
  std::vector<std::vector<uint8_t>> lines;
};

struct Screen {
  std::string name;
  Cell cells[kRows][kColumns];
  std::vector<ArtBlock> derived_art;
  std::string address_name;
  std::vector<uint8_t> address;
};

// The code page 437 code a source's code point stands for, or -1.
int CodeOf(uint32_t code_point);
// The code point a source spells `code` with.
uint32_t SpellingOf(uint8_t code);

// Parses one source's text, `name` naming it in the message. Appends its
// screens and art blocks; false with the first fault in `error`.
bool ParseSource(const std::string& name, const std::string& text, std::deque<Screen>* screens,
                 std::deque<ArtBlock>* art, std::string* error);

// The 4000 bytes of a screen: character then attribute, row by row.
std::vector<uint8_t> ImageOf(const Screen& screen);
// File art as cells of a text screen: light grey on black, 80 columns.
std::vector<uint8_t> CellsOf(const ArtBlock& block);

}  // namespace sources
