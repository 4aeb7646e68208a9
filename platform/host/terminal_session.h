// The terminal session of a full-screen program on Linux: raw input, the
// alternate screen, and the terminal given back on every way out.
//
// One session per process. While it is on, signal handlers keep the
// terminal usable from the shell's side:
//   SIGTSTP  gives the terminal back (main screen, the saved line settings),
//            then stops the program;
//   SIGCONT  takes it again (raw input, the alternate screen) when the
//            program is in the foreground, and asks for a full redraw;
//   SIGWINCH asks for a full redraw;
//   SIGQUIT  gives the terminal back and ends the program by the signal;
//   SIGINT, SIGTERM, SIGHUP end the program the same way, or, with
//            `flag_interrupts`, are only noted for the program to stop by
//            itself (StopSignal, then EndBySignal).
// Used by appform's terminal backend (platform/term) and radplay's live view.
#pragma once

#include <signal.h>
#include <termios.h>

#include "platform/host/signals_held.h"

namespace host {

// Whether to write colour codes: only onto a terminal, never when the
// NO_COLOR variable (`no_color`, null when unset) is set and not empty, and
// not for TERM=dumb (`term`, null when unset).
bool ColourWanted(bool is_terminal, const char* no_color, const char* term);
// The same for `fd` and this process's environment.
bool ColourWanted(int fd);

// Whether the terminal on `fd` moves the cursor and has an alternate screen:
// TERM names a terminal description (terminfo) with both. False for
// TERM=dumb, a TERM unknown here, or none.
bool FullScreenTerminal(int fd);

struct SessionSetup {
  int in_fd = 0;   // the keys; its line settings are saved and changed
  int out_fd = 1;  // the screen
  // Makes raw input from the saved line settings.
  void (*make_raw)(termios* settings) = nullptr;
  // Written to enter the alternate screen, and again after a stop; the way
  // back (colours, cursor, wrapping, main screen) is the same for everyone.
  const char* enter_screen = "\x1b[?1049h\x1b[0m\x1b[2J";
  // SIGINT, SIGTERM and SIGHUP are noted (StopSignal) instead of ending
  // the program.
  bool flag_interrupts = false;
  // Called from a signal handler before the program ends by a signal
  // (async-signal-safe calls only); may be null.
  void (*before_signal_end)() = nullptr;
};

// Saves the terminal's line settings, switches to raw input and installs
// the handlers. False when `in_fd` is not a terminal or refuses the
// settings; the handlers are installed either way.
bool SessionStart(const SessionSetup& setup);
// Whether raw input is on.
bool SessionRaw();
// Enters the alternate screen (after SessionStart; false when the
// terminal could not be written), or leaves it.
bool SessionEnterScreen();
void SessionLeaveScreen();
// Gives the terminal back and removes the handlers; also run at exit.
void SessionEnd();

// A full redraw was asked for (after a continue or a resize); clears the
// request.
bool SessionRedrawWanted();
// The signal that asked the program to stop (flag_interrupts), or 0.
int StopSignal();
// Gives the terminal back and ends the program by `signal_number`, as its
// default action does (exit status 128 + the number).
[[noreturn]] void EndBySignal(int signal_number);

// The signals the session handles: held back (SignalsHeld) while a frame
// is written, so that no handler cuts into an escape sequence.
inline constexpr int kSessionSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                          SIGTSTP, SIGCONT, SIGWINCH};

}  // namespace host
