// Device models of the PC: the state that the real hardware keeps, without
// any notion of time. The machine model (platform/pc/machine.h) is built
// from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/video.h"

namespace pc {

// VGA DAC, the colour table. Ports (platform/port.h): read index, write
// index, data. Each index has its own component counter (red, green, blue);
// after the third component the index moves to the next entry. Components
// are 6 bits wide: the upper two bits of a written byte are dropped.
class Dac {
 public:
  void SetReadIndex(uint8_t index);
  void SetWriteIndex(uint8_t index);
  void WriteData(uint8_t value);
  uint8_t ReadData();
  // The write index port's read-back: the write index.
  uint8_t WriteIndex() const { return write_index_; }

  const uint8_t* Entries() const { return entries_; }
  uint8_t* MutableEntries() { return entries_; }
  // 0..63 per component, as the DAC holds them.
  uint8_t Component(uint8_t entry, int rgb) const { return entries_[entry * 3 + rgb]; }
  // The palette that the BIOS loads with a text mode set: the 64 EGA
  // colours in entries 0..63 (rgbRGB bits, 2/3 and 1/3 intensity), 0 above.
  void LoadDefaultTextPalette();
  // A mode 13h set: the 64 EGA colours, then a grey ramp, then black.
  void LoadDefaultGraphicsPalette();

 private:
  uint8_t entries_[768] = {};
  uint8_t read_index_ = 0;
  uint8_t read_component_ = 0;
  uint8_t write_index_ = 0;
  uint8_t write_component_ = 0;
};

// The AdLib ports (platform/port.h): the index port takes a register number
// (and reads as the status), the data port takes the value for the register
// last selected.
class OplPorts {
 public:
  struct Write {
    uint8_t reg;
    uint8_t value;
    uint32_t status_reads_before;  // status reads between index and data
  };
  // Returns true when the write completes a register write (data port).
  bool Out(uint16_t port, uint8_t value, Write* completed);
  uint8_t StatusRead();
  uint8_t SelectedRegister() const { return index_; }

 private:
  uint8_t index_ = 0;
  uint32_t reads_since_index_ = 0;
  bool after_data_ = false;  // a value written, no register selected since
};

// What the video BIOS and the display memory hold: the mode, the two display
// memories, the cursor and the text layout.
struct Video {
  static constexpr size_t kFramebufferBytes = 65536;
  static constexpr size_t kTextBufferBytes = 32768;

  uint8_t mode = kTextMode;
  uint8_t framebuffer[kFramebufferBytes] = {};
  uint8_t text[kTextBufferBytes] = {};
  uint8_t cursor_start = 6;
  uint8_t cursor_end = 7;
  uint8_t cursor_row = 0;
  uint8_t cursor_column = 0;
  uint8_t cursor_page = 0;
  uint16_t selected_scan_lines = 400;  // applies at the next text mode set
  uint16_t scan_lines = 400;
  uint8_t char_height = 16;
  uint8_t rows = kTextModeRows;

  // Mode 13h clears the framebuffer to 0. Mode 3 fills the text buffer with
  // blanks in grey on black (0x20, 0x07), puts the cursor at (0, 0) with its
  // default shape and gives 25 rows. Both reload the DAC's default palette.
  void SetMode(uint8_t new_mode, Dac& dac);
  void SelectScanLines(uint8_t code);
  // Recomputes the rows from the scan lines: 400 / 14 = 28.
  void LoadRomFont8x14();
};

// The BIOS keyboard buffer: key presses wait here until a program reads them.
// It holds 15 keys; a key pressed while it is full is dropped (the BIOS
// beeps).
struct Key {
  uint8_t ascii;  // 0 for an extended key
  uint8_t scan;
};

class KeyboardBuffer {
 public:
  static constexpr size_t kCapacity = 15;
  // Returns false, dropping the key, when the buffer is full.
  bool Push(Key key);
  bool Waiting() const { return !keys_.empty(); }
  bool Full() const { return keys_.size() >= kCapacity; }
  Key Pop();
  size_t Size() const { return keys_.size(); }
  void Clear() { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

// Console text output on the 80x25 screen in the text buffer: cursor,
// colours, backspace, CR LF with scrolling on the last row.
class TextConsole {
 public:
  void Goto(uint8_t column, uint8_t row, Video& video);  // 1-based
  void SetForeground(uint8_t colour) { attribute_ = (attribute_ & 0xF0) | (colour & 0x0F); }
  void SetBackground(uint8_t colour) { attribute_ = (attribute_ & 0x0F) | ((colour & 0x07) << 4); }
  uint8_t Attribute() const { return attribute_; }
  void Put(uint8_t ch, Video& video);
  void LineEnd(Video& video);

 private:
  void SyncCursor(Video& video) const;
  uint8_t column_ = 0;  // 0-based
  uint8_t row_ = 0;
  uint8_t attribute_ = 0x07;
};

}  // namespace pc
