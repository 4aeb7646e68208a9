// The terminal as a backend of the PC machine: real time from the monotonic
// clock, the text screen drawn on the terminal whenever the console writes,
// the program waits or a retrace begins, keys decoded from raw input.
#include "platform/term/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/terminal_session.h"
#include "platform/pc/machine.h"
#include "platform/pc/textfile_posix.h"
#include "platform/program.h"
#include "platform/term/text_backend.h"

namespace term {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

const char* g_program = "";

// Raw input: every key as it is typed, no echo, no CR translation. Ctrl-C
// still interrupts; Ctrl-Z and Ctrl-\ come through as their codes (26, 28),
// as on the PC, instead of suspending or dumping the program.
void MakeRaw(termios* raw) {
  raw->c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw->c_cflag |= CS8;
  raw->c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw->c_lflag |= ISIG;
  raw->c_cc[VSUSP] = _POSIX_VDISABLE;
  raw->c_cc[VQUIT] = _POSIX_VDISABLE;
  raw->c_cc[VMIN] = 1;
  raw->c_cc[VTIME] = 0;
}

// An interrupted run leaves no half-written file behind.
void AbandonFile() {
  pc::TextFileAbandon();
}

class LocalTerminal final : public TextBackend {
 public:
  explicit LocalTerminal(pc::Machine& machine) : TextBackend(machine) {}

  // A new frame shows whatever the program changed during the last one.
  void RetraceStarted(pc::Time) override { Present(); }
  uint16_t ShowText() override { return Present(); }

  void PollKeys() override {
    MoveKeys();
    struct pollfd p = {kIn, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) ReadInput(0);
  }
  void WaitForKey() override {
    if (MoveKeys()) return;
    ReadInput(keys_.Incomplete() ? KeyDecoder::kEscapeTimeout_ms : -1);
    // A resized window, or one given back for a stop, is drawn again at
    // once, not at the next key.
    if (host::SessionRedrawWanted()) {
      redraw_ = true;
      Present();
    }
  }

  [[noreturn]] void ExitProgram(uint8_t code) override {
    host::SessionEnd();
    std::exit(code);
  }
  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    host::SessionEnd();
    const char* what =
        error == kShortWriteError ? "disk write error: the disk is full" : std::strerror(error);
    std::fprintf(stderr, "%s: %s: %s\n", g_program, pc::RunTimeErrorLine(error).c_str(), what);
    std::exit(static_cast<uint8_t>(error));
  }

 private:
  // Brings the terminal up to date with the text screen. Returns 0 or the
  // error number of the first failed terminal write (which stays reported).
  uint16_t Present() {
    if (output_error_ != 0) return output_error_;
    output_.clear();
    if (redraw_ || host::SessionRedrawWanted()) {
      redraw_ = false;
      renderer_.Invalidate();
      output_ += "\x1b[0m\x1b[2J";
    }
    renderer_.Render(m_.video, m_.dac, output_);
    if (output_.empty()) return 0;
    // A signal handler that gives the terminal back must not cut into the
    // middle of an escape sequence.
    const host::SignalsHeld held(host::kSessionSignals);
    output_error_ = WriteAll(kOut, output_.data(), output_.size());
    return output_error_;
  }

  // Reads what the terminal has sent, waiting up to `timeout_ms` (-1: for
  // ever) for the first byte, and puts the keys it completes into the BIOS
  // keyboard buffer.
  void ReadInput(int timeout_ms) {
    struct pollfd p = {kIn, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) return;
      RunTimeError(static_cast<uint16_t>(errno));
    }
    if (ready == 0) {
      keys_.Timeout();
    } else {
      uint8_t bytes[256];
      ssize_t n = read(kIn, bytes, sizeof bytes);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        RunTimeError(static_cast<uint16_t>(errno));
      }
      // The terminal went away.
      if (n == 0) RunTimeError(EIO);
      for (ssize_t i = 0; i < n; ++i) keys_.Feed(bytes[i]);
    }
    MoveKeys();
  }

  uint16_t output_error_ = 0;  // the first failed write to the terminal
  bool redraw_ = false;        // every cell is drawn again at the next Present
};

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", g_program, why.c_str());
  std::exit(1);
}

}  // namespace

void Start(const char* program) {
  g_program = program;
  const std::string run =
      std::string("; run ") + program + " in a terminal window of at least 80x25.";
  if (!isatty(kIn)) Refuse("standard input is not a terminal" + run);
  if (!isatty(kOut)) Refuse("standard output is not a terminal" + run);
  struct winsize size;
  if (ioctl(kOut, TIOCGWINSZ, &size) != 0) Refuse("cannot read the size of the terminal.");
  if (size.ws_col < kTextModeColumns || size.ws_row < kTextModeRows) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "the terminal is %ux%u; the form needs at least 80 columns and 25 rows.",
                  static_cast<unsigned>(size.ws_col), static_cast<unsigned>(size.ws_row));
    Refuse(message);
  }

  // The display as the BIOS leaves it after a mode 3 set.
  static pc::Machine machine;
  static LocalTerminal backend(machine);
  pc::Attach(&machine, &backend);

  // The alternate screen, no automatic wrap at the last column, cleared.
  host::SessionSetup setup;
  setup.in_fd = kIn;
  setup.out_fd = kOut;
  setup.make_raw = MakeRaw;
  setup.enter_screen = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[2J";
  setup.before_signal_end = AbandonFile;
  if (!host::SessionStart(setup)) {
    host::SessionEnd();
    Refuse("cannot switch the terminal to raw mode.");
  }
  if (!host::SessionEnterScreen()) {
    host::SessionEnd();
    Refuse("cannot write to the terminal.");
  }
}

}  // namespace term
