/*
 * Draws the playing song on the terminal and turns typed keys into commands. The constructor
 * checks which standard streams can take the full view or a status line, then starts the host
 * terminal session that delivers raw keys. Each Show call chooses between the full view on
 * standard output and the status line on standard error, entering or leaving the alternate screen
 * as the window size allows. Close leaves the full view, ends with a status line and a newline,
 * and ends the session; the destructor ends the session only if Close was never called.
 */
#include "radplay/live_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/terminal_session.h"

namespace radplay {
namespace {

// Loops until every byte is written and retries a write interrupted by a signal; any other error,
// or a write of zero bytes, silently drops the rest.
void WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Keys one at a time, unechoed, read without waiting; Ctrl-C, Ctrl-Z and
// Ctrl-\ still raise their signals.
void MakeRaw(termios* raw) {
  raw->c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw->c_cc[VMIN] = 0;
  raw->c_cc[VTIME] = 0;
}

}  // namespace

LiveView::LiveView(const NowPlaying* song, std::string title)
    : song_(song), title_(std::move(title)) {
  status_ = isatty(STDERR_FILENO);
  status_erase_ = host::FullScreenTerminal(STDERR_FILENO);
  full_capable_ = host::FullScreenTerminal(STDOUT_FILENO);
  colour_ = host::ColourWanted(STDOUT_FILENO);
  host::SessionSetup setup;
  setup.in_fd = STDIN_FILENO;
  setup.out_fd = STDOUT_FILENO;
  setup.make_raw = MakeRaw;
  // Switches to the alternate screen, hides the cursor, then homes the cursor and clears the
  // screen.
  setup.enter_screen = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
  setup.flag_interrupts = true;
  keys_ = host::SessionStart(setup);
}

LiveView::~LiveView() {
  if (!closed_) host::SessionEnd();
}

int LiveView::StopSignal() {
  return host::StopSignal();
}

Command LiveView::ReadCommand() {
  if (!keys_) return Command::kNone;
  for (;;) {
    while (decoder_.HasKey()) {
      Command command = CommandForKey(decoder_.PopKey());
      if (command != Command::kNone) return command;
    }
    // A lone Esc is the Esc key once nothing more follows within the
    // decoder's timeout.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // While a partial escape sequence is held, waits up to the decoder's timeout for the rest;
    // otherwise only checks for input, without blocking.
    int wait_ms = decoder_.Incomplete() ? term::KeyDecoder::kEscapeTimeout_ms : 0;
    // On a timeout or error with nothing pending, the call returns kNone; with a sequence pending,
    // the decoder is made to give it up, and the loop then drains the keys that yields.
    if (poll(&p, 1, wait_ms) <= 0) {
      if (!decoder_.Incomplete()) return Command::kNone;
      decoder_.Timeout();
      continue;
    }
    uint8_t buffer[64];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input or a read error ends this call with kNone.
    if (n <= 0) return Command::kNone;
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i]);
  }
}

void LiveView::EnterFullView() {
  if (full_) return;
  host::SessionEnterScreen();
  full_ = true;
  // Resetting this forces the next frame to clear the screen.
  shown_rows_ = 0;
}

void LiveView::LeaveFullView() {
  if (!full_) return;
  host::SessionLeaveScreen();
  full_ = false;
}

void LiveView::WriteStatus(const ViewState& state, const char* end) {
  winsize size{};
  // Keeps the status line one column short of the terminal width, so the cursor stays out of the
  // last column; falls back to kViewColumns - 1 when the size can't be read or is a single column.
  int width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1
                                                                              : kViewColumns - 1;
  std::string line = "\r" + StatusLine(state).substr(0, width);
  // A terminal without escape codes gets the rest of the line blanked.
  if (status_erase_) {
    line += "\x1b[K";
  } else {
    // The +1 accounts for the leading \r.
    line.resize(static_cast<size_t>(width) + 1, ' ');
  }
  line += end;
  WriteAll(STDERR_FILENO, line);
}

void LiveView::Show(const ViewState& state) {
  int columns = 0, rows = 0;
  winsize size{};
  if (full_capable_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const bool redraw = host::SessionRedrawWanted();
  // The full view needs standard output capable of it and at least kViewColumns by kViewMinRows;
  // anything smaller falls back to the status line.
  if (columns >= kViewColumns && rows >= kViewMinRows) {
    EnterFullView();
    std::string frame = "\x1b[H";
    // The screen is cleared only after a redraw request or a change in row count; otherwise the
    // frame overwrites in place, each line erased to its end.
    if (redraw || rows != shown_rows_) frame += "\x1b[2J";
    shown_rows_ = rows;
    std::vector<std::string> lines = RenderView(*song_, title_, state, rows, colour_);
    for (size_t i = 0; i < lines.size(); ++i) {
      frame += lines[i] + "\x1b[K";
      if (i + 1 < lines.size()) frame += "\r\n";
    }
    // The session's signals are held while the frame is written, so none is handled partway
    // through it.
    const host::SignalsHeld held(host::kSessionSignals);
    WriteAll(STDOUT_FILENO, frame);
    return;
  }
  LeaveFullView();
  if (status_) WriteStatus(state, "");
}

void LiveView::Close(const ViewState& state) {
  if (closed_) return;
  LeaveFullView();
  if (status_) WriteStatus(state, "\n");
  // The final status line is written before the session ends; closed_ stops the destructor or a
  // second Close from ending it again.
  host::SessionEnd();
  closed_ = true;
}

}  // namespace radplay
