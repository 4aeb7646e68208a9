#include "platform/pc/devices.h"

#include <cstring>

#include "platform/port.h"

namespace pc {

void Dac::SetReadIndex(uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
}

void Dac::SetWriteIndex(uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
}

void Dac::WriteData(uint8_t value) {
  entries_[write_index_ * 3 + write_component_] = value & 0x3F;
  if (++write_component_ == 3) {
    write_component_ = 0;
    ++write_index_;
  }
}

uint8_t Dac::ReadData() {
  uint8_t value = entries_[read_index_ * 3 + read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;
  }
  return value;
}

void Dac::LoadDefaultTextPalette() {
  std::memset(entries_, 0, sizeof entries_);
  for (int i = 0; i < 64; ++i) {
    // Bits 2,1,0 give 2/3 of red, green, blue; bits 5,4,3 give 1/3.
    entries_[i * 3 + 0] = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
    entries_[i * 3 + 1] = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
    entries_[i * 3 + 2] = ((i >> 0) & 1) * 42 + ((i >> 3) & 1) * 21;
  }
}

void Dac::LoadDefaultGraphicsPalette() {
  LoadDefaultTextPalette();
  for (int i = 0; i < 16; ++i) {
    uint8_t grey = static_cast<uint8_t>(i * 63 / 15);
    for (int c = 0; c < 3; ++c) entries_[(64 + i) * 3 + c] = grey;
  }
}

bool OplPorts::Out(uint16_t port, uint8_t value, Write* completed) {
  if (port == kOplIndexPort) {
    index_ = value;
    reads_since_index_ = 0;
    after_data_ = false;
    return false;
  }
  if (port != kOplDataPort) return false;
  if (completed) *completed = Write{index_, value, reads_since_index_};
  after_data_ = true;
  return true;
}

uint8_t OplPorts::StatusRead() {
  if (!after_data_) ++reads_since_index_;
  // Timers never started: no flag set.
  return 0;
}

void Video::SetMode(uint8_t new_mode, Dac& dac) {
  mode = new_mode;
  cursor_row = 0;
  cursor_column = 0;
  cursor_page = 0;
  if (new_mode == kGraphicsMode) {
    std::memset(framebuffer, 0, sizeof framebuffer);
    dac.LoadDefaultGraphicsPalette();
    return;
  }
  scan_lines = selected_scan_lines;
  char_height = scan_lines == 400 ? 16 : (scan_lines == 350 ? 14 : 8);
  rows = kTextModeRows;
  // The BIOS sets the CGA-compatible shape, lines 6..7, for mode 3.
  cursor_start = 6;
  cursor_end = 7;
  for (size_t i = 0; i < kTextBufferBytes; i += 2) {
    text[i] = 0x20;
    text[i + 1] = 0x07;
  }
  dac.LoadDefaultTextPalette();
}

void Video::SelectScanLines(uint8_t code) {
  selected_scan_lines = code == 0 ? 200 : (code == 1 ? 350 : 400);
}

void Video::LoadRomFont8x14() {
  char_height = 14;
  rows = static_cast<uint8_t>(scan_lines / 14);
}

bool KeyboardBuffer::Push(Key key) {
  if (Full()) return false;
  keys_.push_back(key);
  return true;
}

Key KeyboardBuffer::Pop() {
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void TextConsole::Goto(uint8_t column, uint8_t row, Video& video) {
  column_ = static_cast<uint8_t>(column - 1);
  row_ = static_cast<uint8_t>(row - 1);
  SyncCursor(video);
}

void TextConsole::Put(uint8_t ch, Video& video) {
  if (ch == 8) {
    if (column_ > 0) --column_;
    SyncCursor(video);
    return;
  }
  size_t cell = static_cast<size_t>(row_) * kTextModeRowBytes + column_ * 2;
  video.text[cell] = ch;
  video.text[cell + 1] = attribute_;
  if (++column_ == kTextModeColumns) LineEnd(video);
  SyncCursor(video);
}

void TextConsole::LineEnd(Video& video) {
  column_ = 0;
  if (row_ == kTextModeRows - 1) {
    constexpr size_t kLastRow = (kTextModeRows - 1) * kTextModeRowBytes;
    std::memmove(video.text, video.text + kTextModeRowBytes, kLastRow);
    for (size_t i = kLastRow; i < kTextModeScreenBytes; i += 2) {
      video.text[i] = 0x20;
      video.text[i + 1] = attribute_;
    }
  } else {
    ++row_;
  }
  SyncCursor(video);
}

void TextConsole::SyncCursor(Video& video) const {
  video.cursor_row = row_;
  video.cursor_column = column_;
}

}  // namespace pc
