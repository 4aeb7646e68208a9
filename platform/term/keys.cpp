#include "platform/term/keys.h"

#include <cstdlib>

#include "platform/pc/cp437.h"

namespace term {
namespace {

constexpr uint8_t kEsc = 0x1B;

uint8_t TildeScan(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kInsert;
    case 3:
      return scan::kDelete;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPageUp;
    case 6:
      return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(scan::kF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(scan::kF1 + 5 + number - 17);
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return 0;
  }
}

// Cursor keys and the keys that xterm sends with a letter as the final byte,
// in both the CSI and the SS3 form.
uint8_t LetterScan(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(scan::kF1 + final_byte - 'P');
    default:
      return 0;
  }
}

}  // namespace

pc::Key KeyDecoder::PopKey() {
  pc::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Plain(uint8_t byte) {
  if (byte == 0x7F) {
    Emit(8, 0);  // the terminal's Backspace
  } else if (byte == 0) {
    Extended(scan::kCtrlAt);
  } else {
    Emit(byte, 0);
  }
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  pending_.clear();
  pending_cut_ = false;
}

void KeyDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        state_ = State::kEscape;
        pending_.push_back(static_cast<char>(byte));
      } else if (cp437_ && byte >= 0x80) {
        Emit(byte, 0);
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::kUtf8;
        pending_.push_back(static_cast<char>(byte));
        utf8_length_ = byte >= 0xF0 ? 4 : (byte >= 0xE0 ? 3 : 2);
      } else if (byte >= 0x80) {
        // A stray continuation byte or an invalid lead byte: no character.
      } else {
        Plain(byte);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        // The character broke off; start again with this byte.
        Reset();
        Feed(byte);
        return;
      }
      pending_.push_back(static_cast<char>(byte));
      if (pending_.size() == utf8_length_) FinishUtf8();
      return;
    default:
      break;
  }

  // Inside an escape sequence. A terminal never sends Esc within one: it
  // begins the next sequence, or after a lone Esc it is a second Esc key.
  if (byte == kEsc) {
    if (state_ == State::kEscape) Emit(kEsc, 0);
    Reset();
    Feed(byte);
    return;
  }
  if (pending_.size() < kKeptBytes) {
    pending_.push_back(static_cast<char>(byte));
  } else {
    pending_cut_ = true;
  }
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        first_parameter_ = 0;
        in_first_parameter_ = true;
        key_like_ = true;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        state_ = State::kEscapeIntermediate;
      } else {
        // Esc and then a key, not an Alt combination: typed ahead during a
        // fade the two arrive together and must stay two keys.
        Reset();
        Emit(kEsc, 0);
        Feed(byte);
      }
      return;
    case State::kEscapeIntermediate:
      if (byte >= 0x20 && byte <= 0x2F) return;
      Reset();
      // A final byte ends a sequence that no key sends; any other byte
      // breaks the sequence off and counts on its own.
      if (byte < 0x30 || byte > 0x7E) Feed(byte);
      return;
    case State::kSs3:
      Reset();
      FinishSs3(byte);
      return;
    case State::kLinuxFunction:
      Reset();
      if (byte >= 'A' && byte <= 'E') Extended(static_cast<uint8_t>(scan::kF1 + byte - 'A'));
      return;
    default:
      FeedCsi(byte);
      return;
  }
}

void KeyDecoder::FeedCsi(uint8_t byte) {
  // The Linux console sends F1..F5 as ESC [ [ A..E.
  if (byte == '[' && pending_.size() == 3) {
    state_ = State::kLinuxFunction;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (in_first_parameter_ && first_parameter_ < 100000) {
      first_parameter_ = first_parameter_ * 10 + static_cast<uint32_t>(byte - '0');
    }
  } else if (byte == ';' || byte == ':') {
    in_first_parameter_ = false;
  } else if (byte >= 0x3C && byte <= 0x3F) {
    key_like_ = false;  // a private marker: a report, not a key
  } else if (byte >= 0x20 && byte <= 0x2F) {
    key_like_ = false;  // intermediates: not a key
  } else if (byte >= 0x40 && byte <= 0x7E) {
    FinishCsi(byte);
  } else {
    // A control character or a byte outside ASCII breaks the sequence off
    // and counts on its own.
    Reset();
    Feed(byte);
  }
}

void KeyDecoder::FinishCsi(uint8_t final_byte) {
  // The first parameter; a modifier (";2" and so on) is ignored.
  uint32_t number = first_parameter_;
  bool key_like = key_like_;
  Reset();
  if (!key_like) return;
  uint8_t code = 0;
  if (final_byte == '~') {
    code = number > 99 ? 0 : TildeScan(static_cast<int>(number));
  } else if (final_byte == 'Z') {
    code = scan::kShiftTab;
  } else if (number <= 1) {
    // A key sends no first parameter, or 1 before a modifier; a cursor
    // position report (ESC [ row ; column R) has the row there.
    code = LetterScan(final_byte);
  }
  if (code != 0) Extended(code);
}

void KeyDecoder::FinishSs3(uint8_t final_byte) {
  if (final_byte == 'M') {
    Emit(13, 0);  // keypad Enter
  } else if (uint8_t code = LetterScan(final_byte)) {
    Extended(code);
  }
}

void KeyDecoder::FinishUtf8() {
  uint32_t code_point = 0;
  const size_t length = pc::DecodeUtf8(pending_.data(), pending_.size(), &code_point);
  Reset();
  // An overlong form or a surrogate is no character.
  if (length == 0) return;
  int code = pc::Cp437FromUnicode(code_point);
  if (drop_glyph_controls_ && (code < 32 || code == 127)) return;
  if (code > 0) Emit(static_cast<uint8_t>(code), 0);
}

void KeyDecoder::Timeout() {
  if (state_ == State::kGround) return;
  if (state_ == State::kUtf8) {
    Reset();  // half a character: nothing typed
    return;
  }
  // Esc, perhaps with more typed after it: the keys as they came. A sequence
  // longer than anyone types before the timeout is dropped.
  std::string rest = pending_.substr(1);
  bool cut = pending_cut_;
  Reset();
  if (cut) return;
  Emit(kEsc, 0);
  for (char c : rest) Plain(static_cast<uint8_t>(c));
}

}  // namespace term
