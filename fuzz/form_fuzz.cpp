// Fuzz target: any bytes as terminal input to the form's fields. The bytes go
// through the terminal key decoder into the field editor, one field after
// another, as in the terminal runtime. After each field the answer must be
// within its length and exactly what the field shows on screen, with the
// cells of erased characters blank.
//
// Input: two bytes of the field's length limit (signed, little-endian; the
// form uses 1..59, but any value must be safe), one byte of flags and N
// (bits 0..5: when N is not 0, the Esc timeout passes after every N bytes
// that leave a sequence unfinished; bit 6: a board's caller, the bytes
// coming through telnet; bit 7: the caller's client sends code page 437),
// then the bytes the terminal sends. A caller's answer never holds a control
// byte (0..31, 127), whatever the client sends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "appform/field_editor.h"
#include "platform/console.h"
#include "platform/program.h"
#include "platform/term/keys.h"
#include "appform/callers/telnet.h"

namespace {

const uint8_t* g_input;
size_t g_input_left;
size_t g_timeout_gap;
size_t g_since_timeout;
term::KeyDecoder* g_keys;
callers::TelnetServer* g_telnet;  // null: a local terminal
bool g_scan_pending;
uint8_t g_pending_scan;
bool g_input_ended;

// The field's row as the console shows it; the editor writes nothing but
// characters and backspaces, so one row with a cursor is the whole screen.
uint8_t g_row[1024];
size_t g_cursor;
size_t g_written_to;  // the cells right of this were never written

}  // namespace

uint16_t ConsoleWrite(const uint8_t* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (text[i] == 8) {
      if (g_cursor == 0) __builtin_trap();  // stepped left of the field
      --g_cursor;
    } else {
      if (g_cursor >= sizeof g_row) __builtin_trap();
      g_row[g_cursor++] = text[i];
      if (g_cursor > g_written_to) g_written_to = g_cursor;
    }
  }
  return 0;
}

// The terminal runtime's key reading: an extended key is 0, then its scan
// code on the next call. Once the input is used up, Enter ends the field.
uint8_t ConsoleGetKey() {
  if (g_scan_pending) {
    g_scan_pending = false;
    return g_pending_scan;
  }
  while (!g_keys->HasKey()) {
    if (g_input_left == 0) {
      g_keys->Timeout();
      if (g_keys->HasKey()) break;
      g_input_ended = true;
      return 13;
    }
    if (g_telnet != nullptr) {
      std::string data, reply;
      g_telnet->Feed(g_input++, 1, data, reply);
      for (char c : data) g_keys->Feed(static_cast<uint8_t>(c));
    } else {
      g_keys->Feed(*g_input++);
    }
    --g_input_left;
    if (g_keys->Incomplete() && g_timeout_gap != 0 && ++g_since_timeout >= g_timeout_gap) {
      g_since_timeout = 0;
      g_keys->Timeout();
    }
  }
  pc::Key key = g_keys->PopKey();
  if (key.ascii == 0) {
    g_scan_pending = true;
    g_pending_scan = key.scan;
  }
  return key.ascii;
}

void RunTimeError(uint16_t) {
  __builtin_trap();  // the console above never fails
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int16_t max_length = static_cast<int16_t>(data[0] | (data[1] << 8));
  g_timeout_gap = data[2] & 0x3F;
  const bool caller = (data[2] & 0x40) != 0;
  g_input = data + 3;
  g_input_left = size - 3;
  g_since_timeout = 0;
  term::KeyDecoder keys;
  g_keys = &keys;
  callers::TelnetServer telnet;
  g_telnet = caller ? &telnet : nullptr;
  keys.SetCodePage437(caller && (data[2] & 0x80) != 0);
  keys.SetGlyphControlsDropped(caller);
  g_scan_pending = false;
  g_input_ended = false;
  int limit = max_length < 0 ? 0 : (max_length > 255 ? 255 : max_length);
  while (!g_input_ended) {
    uint8_t answer[256] = {0};
    g_cursor = 0;
    g_written_to = 0;
    FieldEditor(answer, max_length);
    if (answer[0] > limit) __builtin_trap();
    for (int i = 1; caller && i <= answer[0]; ++i) {
      if (answer[i] < 32 || answer[i] == 127) __builtin_trap();
    }
    // The field shows a blank, then the answer; the cursor follows it.
    if (g_cursor != 1u + answer[0] || g_row[0] != ' ') __builtin_trap();
    if (std::memcmp(g_row + 1, answer + 1, answer[0]) != 0) __builtin_trap();
    // Erased characters are blank again.
    for (size_t cell = g_cursor; cell < g_written_to; ++cell) {
      if (g_row[cell] != ' ') __builtin_trap();
    }
  }
  return 0;
}
