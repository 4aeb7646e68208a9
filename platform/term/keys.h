// Terminal input to PC keys: bytes read from a terminal in raw mode become
// the codes that the PC's keyboard BIOS gives, an ASCII code or, for an
// extended key, 0 and a scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/pc/devices.h"
#include "platform/pc/keys.h"

namespace term {

// The PC scan codes of the extended keys (platform/pc/keys.h).
namespace scan = pc::scan;

// Escape sequences are read by their syntax, so that one the decoder does
// not know is swallowed whole, however long: CSI is ESC [, parameter bytes
// 0x30..0x3F, intermediate bytes 0x20..0x2F and one final byte 0x40..0x7E;
// SS3 is ESC O and one byte; any other is ESC, intermediates and a final
// byte 0x30..0x7E. An Esc inside a sequence drops what came before it and
// starts a new one.
class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of an escape sequence.
  static constexpr int kEscapeTimeout_ms = 50;

  // Bytes 128..255 are code page 437 characters (a BBS client), not UTF-8.
  void SetCodePage437(bool on) { cp437_ = on; }
  // A character from UTF-8 that code page 437 shows as a picture in a
  // control code's place (U+263A is code 1, U+2302 code 127) types nothing,
  // so that no control byte can reach an answer.
  void SetGlyphControlsDropped(bool on) { drop_glyph_controls_ = on; }

  void Feed(uint8_t byte);
  // No byte came within the timeout: a pending Esc is the Esc key.
  void Timeout();
  // True while bytes of an unfinished sequence wait for more.
  bool Incomplete() const { return state_ != State::kGround; }

  bool HasKey() const { return !keys_.empty(); }
  size_t Pending() const { return keys_.size(); }
  pc::Key PopKey();

 private:
  enum class State {
    kGround,
    kUtf8,                // a UTF-8 character, after its first byte
    kEscape,              // ESC
    kEscapeIntermediate,  // ESC and intermediate bytes
    kCsi,                 // ESC [ and parameters or intermediates
    kLinuxFunction,       // ESC [ [, the Linux console's F1..F5
    kSs3,                 // ESC O
  };

  void Emit(uint8_t ascii, uint8_t scan) { keys_.push_back(pc::Key{ascii, scan}); }
  void Extended(uint8_t scan) { Emit(0, scan); }
  void Plain(uint8_t byte);
  void Reset();
  void FeedCsi(uint8_t byte);
  void FinishCsi(uint8_t final_byte);
  void FinishSs3(uint8_t final_byte);
  void FinishUtf8();

  State state_ = State::kGround;
  bool cp437_ = false;
  bool drop_glyph_controls_ = false;
  // The bytes of the unfinished sequence or UTF-8 character, as far as they
  // fit: on a timeout a short sequence was typed by hand, an Esc and keys.
  static constexpr size_t kKeptBytes = 16;
  std::string pending_;
  bool pending_cut_ = false;  // more bytes came than were kept
  size_t utf8_length_ = 0;
  // A CSI's first parameter (capped) and whether the sequence is one that
  // the keyboard sends: only digits and separators, no intermediates.
  uint32_t first_parameter_ = 0;
  bool in_first_parameter_ = true;
  bool key_like_ = true;
  std::deque<pc::Key> keys_;
};

}  // namespace term
