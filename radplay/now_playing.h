// What is playing: the song's place, its pattern lines as a tracker shows
// them, its description text and the nine channels' levels, taken from the
// module image and the player's state between ticks. One model for every
// view of a playing song (radplay's terminal view, a player page).
//
// The player reads the module in place; this model reads the same bytes for
// display only, never changes them, and stays inside the `size` bytes it is
// given, whatever they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opl2 {
class Chip;
}

namespace radplay {

constexpr int kChannels = 9;
constexpr int kPatternLines = 64;

// One entry of a pattern line, or an empty place, as stored in the module.
struct Cell {
  uint8_t note = 0;        // 0 none, 1..12 C# up to the C closing the octave, 15 key off
  uint8_t octave = 0;      // 0..7, the chip's block
  uint8_t instrument = 0;  // 0..31, 0 = keep the channel's instrument
  uint8_t effect = 0;      // 0..15, 0 = none
  uint8_t parameter = 0;   // meaningful only with an effect
  bool operator==(const Cell&) const = default;
};

using PatternLine = Cell[kChannels];

// A whole pattern as the sequencer reads it from line 0: lines that are
// not stored, or that the sequencer never reaches, are empty.
struct PatternGrid {
  PatternLine lines[kPatternLines];
};

// Text of a cell's parts, in scientific pitch as the song sources write
// notes: "C#4", "A-4"; a C belongs to the octave above its block, so note
// 12 of block 3 is "C-4", middle C. No note is "---", key off "off", and
// the notes 13 and 14, which the player does not define, are "???".
std::string NoteText(const Cell& cell);
// The instrument as one character: '1'..'9', 'A'..'V' for 10..31, or the
// middle dot for none (UTF-8).
std::string InstrumentText(const Cell& cell);
// Effect and parameter as three hex digits, "F06", or three middle dots.
std::string EffectText(const Cell& cell);
// The three together, seven columns wide: "C-44···", "---·C20".
std::string CellText(const Cell& cell);

// Where the song stands for a listener: the line heard since the last line
// tick, and the time played.
struct Moment {
  uint64_t tick = 0;          // ticks played
  uint16_t order = 0;         // order position of the line heard
  uint8_t pattern = 0;        // its pattern, 0..31
  uint8_t line = 0;           // its line, 0..63
  uint8_t speed = 0;          // ticks per line now (0 means 256)
  double Seconds() const;     // tick x 65,536 / 1,193,182
  std::string Clock() const;  // "m:ss.s"
};

class NowPlaying {
 public:
  // `module` is the image being played, `size` its bytes; both stay in
  // place while the model is used.
  NowPlaying(const uint8_t* module, size_t size);

  // The description block's text, code page 437 shown as UTF-8: control
  // codes become spaces, CR and LF end lines, trailing blanks and empty
  // lines at either end are dropped. Empty when the module has none.
  const std::vector<std::string>& Description() const { return description_; }

  // The order positions of one pass (see PassOrders below).
  const std::vector<uint16_t>& Pass() const { return pass_; }
  // The pattern an order position names (bits 0..6 of its entry).
  uint8_t PatternAt(uint16_t order) const;
  // Offset of a pattern's first stored line; 0 when it is absent.
  uint16_t PatternStart(uint8_t pattern) const;

  // Decodes pattern `pattern` (0..31); an absent one is 64 empty lines.
  void DecodePattern(uint8_t pattern, PatternGrid* grid) const;

  // Follow the player: Tick() after every PlayerTick; Restart() after
  // anything that moves the song between ticks (a seek). A new model
  // stands where PlayerInit leaves the player.
  void Restart(uint64_t tick);
  void Tick(uint64_t tick);
  const Moment& Now() const { return now_; }

 private:
  uint8_t Byte(size_t offset) const { return offset < size_ ? module_[offset] : 0; }
  void ReadDescription();

  const uint8_t* module_;
  size_t size_;
  std::vector<std::string> description_;
  std::vector<uint16_t> pass_;
  uint16_t order_list_ = 0;  // offset of order entry 0
  uint16_t order_count_ = 0;
  uint16_t pattern_table_ = 0;  // offset of the pattern table
  // The line due at the next line tick, and whether the next tick is one.
  uint16_t due_order_ = 0;
  uint8_t due_line_ = 0;
  bool next_is_line_tick_ = false;
  Moment now_;
};

// The order positions that one pass of the song plays, in playing order:
// position 0, then each next position as the sequencer moves on (jump
// entries followed), until a position comes round again. A jump outside
// the list ends the pass there.
std::vector<uint16_t> PassOrders(const uint8_t* order_list, uint16_t order_count);

// Channel levels as the chip plays them now, 0 (silent) .. 255 (full):
// the carrier's envelope plus its total level, over the top 48 dB. This is
// the carrier's own output level; the modulator of an additive channel is
// left out.
void ChannelLevels(const opl2::Chip& chip, uint8_t levels[kChannels]);

// Moves the player to the start of the order `step` places away along the
// pass (wrapping at either end): line 0, due at the next tick, every
// channel keyed off so nothing of the old place hangs on. Call between
// ticks, then NowPlaying::Restart.
void SeekOrder(const NowPlaying& song, int step);

}  // namespace radplay
