// radplay's live view on the terminal while it plays to the speakers: the
// terminal session around the drawing (view_draw.h).
//
// Keys (when standard input is a terminal): space pauses, left and right
// move one order, + and - change the volume, l toggles looping, q or Esc
// quits; Ctrl-C quits too, and SIGTERM and SIGHUP stop the song (the program
// then ends by the signal). When standard output is not a terminal, is one
// without cursor addressing (TERM=dumb, or a TERM not known here) or is
// smaller than the view, the view falls back to one status line on standard
// error (when that is a terminal). Colour codes are written only to a colour
// terminal and never when NO_COLOR is set. A stop (Ctrl-Z) or SIGQUIT gives
// the terminal back; a continue takes it again and redraws
// (platform/host/terminal_session.h).
#pragma once

#include <string>

#include "platform/term/keys.h"
#include "radplay/now_playing.h"
#include "radplay/view_draw.h"
#include "radplay/view_model.h"

namespace radplay {

// One at a time; it gives the terminal back when closed or destroyed, and
// at exit.
class LiveView {
 public:
  LiveView(const NowPlaying* song, std::string title);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // The next command typed, or kNone.
  Command ReadCommand();
  // The signal (SIGINT, SIGTERM, SIGHUP) that asked the program to stop,
  // or 0.
  static int StopSignal();
  // Draws the state: the full view, or the status line.
  void Show(const ViewState& state);
  // Leaves the view; the last status line stays on standard error.
  void Close(const ViewState& state);

 private:
  void EnterFullView();
  void LeaveFullView();
  void WriteStatus(const ViewState& state, const char* end);

  const NowPlaying* song_;
  std::string title_;
  bool keys_ = false;          // raw keys from standard input
  bool full_capable_ = false;  // standard output takes the full view
  bool full_ = false;          // the full view is on the screen
  bool status_ = false;        // status lines to standard error
  bool status_erase_ = false;  // standard error erases to the end of a line
  bool colour_ = false;
  bool closed_ = false;
  int shown_rows_ = 0;
  term::KeyDecoder decoder_;
};

}  // namespace radplay
