// A caller of a bulletin board served the form: over a connection that the
// board hands over (a door) or one the program answers itself (telnet),
// drawn for what the caller's client shows, within an idle limit and the
// board's time.
#pragma once

#include <cstdint>
#include <string>

#include "appform/callers/spool.h"

namespace callers {

// How a caller's run ends besides 0 (the file is saved), 1 (the caller's
// terminal cannot show the form: nothing shown or written) and the error
// number of a failed file write.
constexpr int kExitHungUp = 3;    // the caller hung up or left (Ctrl-C)
constexpr int kExitTimedOut = 4;  // no key for the idle time, or the board's time is up
constexpr int kExitEmpty = 5;     // an application with no answers at all: nothing saved
// Every numbered name of the application's name is taken in the spool:
// nothing saved, as when the spool's disk is full.
constexpr int kExitNoFreeName = 101;

enum class Charset {
  kAuto,   // telnet: by its type, the terminal or the caller asked; a door: code page 437
  kCp437,  // code page 437 bytes, 16 ANSI colours (classic BBS clients)
  kUtf8,   // UTF-8 and 24-bit colours, as in a local terminal
};

struct CallerSetup {
  int in_fd = 0;
  int out_fd = 1;
  bool telnet = false;  // speak telnet on the connection; else plain bytes
  // Plain bytes that may carry a telnet client's commands (a board that
  // passes the raw connection to a door): they are taken out of the keys,
  // and 255 is doubled on the way out, but nothing is negotiated.
  bool strip_telnet = false;
  Charset charset = Charset::kAuto;
  bool ascii_only = false;     // the board says the caller has no ANSI
  int idle_seconds = 300;      // no key for this long ends the call
  int time_left_seconds = -1;  // the board's time left for the caller; -1 none
  // Changes the text screen (80x25 cells, character then attribute) as the
  // caller is to see it; the program's own screen stays as it is. May be
  // null.
  void (*adjust_screen)(uint8_t* text) = nullptr;
  // Called once the form has ended with exit code 0, before the caller is
  // told; may be null.
  void (*saved)() = nullptr;
  // Called after `saved`, once the caller has seen the last line and the
  // connection is closed: nothing it does holds the caller. May be null.
  void (*let_go)() = nullptr;
  // Where the application goes; its name is told to the caller at the end.
  const SpoolPlace* spool = nullptr;
};

// Serves the caller on `setup`'s connection: negotiates telnet, learns the
// client's window and character set and refuses, with one line to the
// caller and exit code 1, a window under 80x24 or a client without ANSI.
// Rows 1 to 24 of the screen are shown (the form's 25th row is blank on
// every page), so 80x24 and 80x25 clients see the same. A hang-up
// (end of input, a read or write error, SIGHUP) at any point abandons the
// file and ends with kExitHungUp; so does Ctrl-C from the caller. A form
// that ends without a file delivered to the spool (its gate dropped an
// empty application) ends with kExitEmpty.
void StartCaller(const CallerSetup& setup);

// What the caller's client told and was given, for the record of a call.
struct CallerFacts {
  std::string terminal_type;  // from telnet, upper-cased; "" when not told
  int columns = 0;            // the client's window; 0 when not told
  int rows = 0;
  Charset charset = Charset::kCp437;  // what the caller is shown
  int64_t seconds_on_line = 0;        // since StartCaller
};
CallerFacts Facts();

}  // namespace callers
