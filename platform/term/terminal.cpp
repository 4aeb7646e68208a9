// The terminal as a backend of the PC machine: real time from the monotonic
// clock, the text screen drawn on the terminal whenever the console writes,
// the program waits or a retrace begins, keys decoded from raw input. A
// caller's connection is the same backend with telnet, the caller's
// character set, an idle limit and hang-ups added.
#include "platform/term/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/output/replaced_file.h"
#include "platform/host/terminal_session.h"
#include "platform/pc/backend.h"
#include "platform/pc/clock.h"
#include "platform/pc/cp437.h"
#include "platform/pc/machine.h"
#include "platform/pc/textfile_posix.h"
#include "platform/program.h"
#include "platform/term/keys.h"
#include "platform/term/render.h"
#include "platform/term/telnet.h"

namespace term {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kNsPerMs = 1000000ull;
// How long a client gets to answer the telnet questions before the form
// starts with what is known.
constexpr int kNegotiationMs = 2000;
constexpr uint8_t kCtrlC = 3;
// Keys a caller may type ahead (during a fade) before the program stops
// reading: the rest waits in the connection, so a flood costs no memory.
constexpr size_t kTypedAheadKeys = 4096;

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

uint64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void SleepUntilNs(uint64_t deadline_ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline_ns / 1000000000ull);
  ts.tv_nsec = static_cast<long>(deadline_ns % 1000000000ull);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Writes all of `data` to `fd`; 0 or the error number. A reader that takes
// nothing for `timeout_ms` (-1: no limit) is ETIMEDOUT.
uint16_t WriteAll(const char* data, size_t length, int fd = kOut, int timeout_ms = -1) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, timeout_ms) == 0) return ETIMEDOUT;
        continue;
      }
      return static_cast<uint16_t>(errno);
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

class TerminalBackend final : public pc::Backend {
 public:
  explicit TerminalBackend(pc::Machine& machine) : m_(machine), start_ns_(NowNs()) {}

  // Serves a caller instead of the local terminal.
  void Serve(const CallerSetup& setup, ScreenRenderer::Output output, int rows) {
    caller_ = setup;
    serving_ = true;
    in_ = setup.in_fd;
    out_ = setup.out_fd;
    renderer_ = ScreenRenderer(output, rows, output == ScreenRenderer::Output::kCp437Ansi16);
    keys_.SetCodePage437(output == ScreenRenderer::Output::kCp437Ansi16);
    keys_.SetGlyphControlsDropped(true);
    last_input_ns_ = NowNs();
    if (setup.time_left_seconds >= 0) {
      end_ns_ = last_input_ns_ + static_cast<uint64_t>(setup.time_left_seconds) * kNsPerSecond;
    }
  }
  TelnetServer& Telnet() { return telnet_; }

  pc::Time Now() override { return pc::NsToTime(NowNs() - start_ns_); }
  // One nanosecond past the deadline, so that the clock read on waking is
  // never short of `t`.
  void WaitUntil(pc::Time t) override { SleepUntilNs(start_ns_ + pc::TimeToNs(t) + 1); }

  // A new frame shows whatever the program changed during the last one.
  void RetraceStarted(pc::Time) override { Present(); }
  uint16_t ShowText() override { return Present(); }

  void PollKeys() override {
    MoveKeys();
    struct pollfd p = {in_, POLLIN, 0};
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
    if (serving_) {
      if (code == 0 && caller_.saved != nullptr) caller_.saved();
      std::string line = "Thank you. Your application is saved as ";
      for (char c : pc::TextFileNameUsed()) line += CallerText(static_cast<uint8_t>(c));
      Goodbye(code == 0 ? line + "." : "");
      std::exit(code);
    }
    host::SessionEnd();
    std::exit(code);
  }
  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    host::SessionEnd();
    const char* what =
        error == kShortWriteError ? "disk write error: the disk is full" : std::strerror(error);
    std::fprintf(stderr, "appform: %s: %s\n", pc::RunTimeErrorLine(error).c_str(), what);
    if (serving_) {
      pc::TextFileAbandon();
      Goodbye("Sorry, your application could not be saved (" + pc::RunTimeErrorLine(error) +
              "). Please tell the sysop.");
    }
    std::exit(static_cast<uint8_t>(error));
  }

  // The caller is gone: nothing is saved, nothing is written any more.
  [[noreturn]] void HangUp(const char* why) {
    pc::TextFileAbandon();
    std::fprintf(stderr, "appform: %s; nothing was saved\n", why);
    std::exit(kExitHungUp);
  }

  // Ends the call with one line to the caller (none when empty), the screen
  // cleared and the colours reset.
  void Goodbye(const std::string& line) {
    std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h";
    if (!line.empty()) out += line + "\r\n";
    Send(out);
  }

  // Reads what the connection has without waiting (telnet answers, a
  // hang-up); keys wait in the decoder. False when nothing was read.
  bool Drain() {
    bool read = false;
    for (;;) {
      if (keys_.Pending() >= kTypedAheadKeys) return read;
      struct pollfd p = {in_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return read;
      if (!ReadOnce()) return read;
      read = true;
    }
  }

  // Sends bytes to the caller as they are, telnet-escaped; a failure is a
  // hang-up.
  void Send(const std::string& bytes) {
    std::string wire;
    if (caller_.telnet) {
      TelnetServer::Escape(bytes, wire);
    } else {
      wire = bytes;
    }
    SendRaw(wire);
  }
  void SendRaw(const std::string& wire) {
    if (wire.empty()) return;
    const uint16_t error = WriteAll(wire.data(), wire.size(), out_, caller_.idle_seconds * 1000);
    if (error != 0) HangUp(error == ETIMEDOUT ? "the caller took no output" : "the caller hung up");
  }

  // A character of code page 437 as the caller's client shows it.
  std::string CallerText(uint8_t code) const {
    if (renderer_.output() == ScreenRenderer::Output::kCp437Ansi16) return std::string(1, code);
    return pc::Cp437ToUtf8(code);
  }

 private:
  // Brings the terminal up to date with the text screen. Returns 0 or the
  // error number of the first failed terminal write (which stays reported).
  uint16_t Present() {
    if (serving_) return PresentToCaller();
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
    host::SignalsHeld held;
    output_error_ = WriteAll(output_.data(), output_.size());
    return output_error_;
  }

  uint16_t PresentToCaller() {
    Drain();
    output_.clear();
    const bool resized = telnet_.TakeResize();
    // Nothing changed since the last picture (a key that typed nothing, a
    // paste beyond a field's end): nothing to compare cell by cell.
    if (!resized && presented_ && std::memcmp(shown_.text, m_.video.text, 80 * 25 * 2) == 0 &&
        std::memcmp(shown_dac_, m_.dac.Entries(), sizeof shown_dac_) == 0 &&
        shown_.cursor_start == m_.video.cursor_start && shown_.cursor_end == m_.video.cursor_end &&
        shown_.cursor_row == m_.video.cursor_row &&
        shown_.cursor_column == m_.video.cursor_column) {
      return 0;
    }
    presented_ = true;
    std::memcpy(shown_dac_, m_.dac.Entries(), sizeof shown_dac_);
    if (resized) {
      renderer_.Invalidate();
      output_ += "\x1b[0m\x1b[2J";
    }
    // The caller's picture: the program's screen with the caller's changes.
    shown_.cursor_start = m_.video.cursor_start;
    shown_.cursor_end = m_.video.cursor_end;
    shown_.cursor_row = m_.video.cursor_row;
    shown_.cursor_column = m_.video.cursor_column;
    shown_.char_height = m_.video.char_height;
    std::memcpy(shown_.text, m_.video.text, 80 * 25 * 2);
    std::memcpy(adjusted_.text, shown_.text, 80 * 25 * 2);
    adjusted_.cursor_start = shown_.cursor_start;
    adjusted_.cursor_end = shown_.cursor_end;
    adjusted_.cursor_row = shown_.cursor_row;
    adjusted_.cursor_column = shown_.cursor_column;
    adjusted_.char_height = shown_.char_height;
    if (caller_.adjust_screen != nullptr) caller_.adjust_screen(adjusted_.text);
    renderer_.Render(adjusted_, m_.dac, output_);
    Send(output_);
    return 0;
  }

  // One read from the caller: false when nothing was there. End of input
  // or an error is a hang-up.
  bool ReadOnce() {
    uint8_t bytes[4096];
    const ssize_t n = read(in_, bytes, sizeof bytes);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return false;
      HangUp("the caller's connection failed");
    }
    if (n == 0) HangUp("the caller hung up");
    data_.clear();
    if (caller_.telnet) {
      std::string reply;
      telnet_.Feed(bytes, static_cast<size_t>(n), data_, reply);
      SendRaw(reply);
      if (telnet_.Interrupted()) HangUp("the caller left (Ctrl-C)");
    } else {
      data_.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    // Only keys count against the idle limit, not telnet traffic.
    if (!data_.empty()) last_input_ns_ = NowNs();
    for (char c : data_) {
      const uint8_t b = static_cast<uint8_t>(c);
      // Enter comes as CR LF or CR NUL from a telnet client: one key.
      const bool after_cr = cr_;
      cr_ = b == '\r';
      if (after_cr && (b == '\n' || b == 0)) continue;
      if (b == kCtrlC) HangUp("the caller left (Ctrl-C)");
      keys_.Feed(b);
    }
    return true;
  }

  // Reads what the terminal has sent, waiting up to `timeout_ms` (-1: for
  // ever) for the first byte, and puts the keys it completes into the BIOS
  // keyboard buffer.
  void ReadInput(int timeout_ms) {
    if (serving_) {
      ReadCaller(timeout_ms);
      return;
    }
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

  // The caller's keys, within the idle time and the board's time.
  void ReadCaller(int timeout_ms) {
    const uint64_t now = NowNs();
    const uint64_t idle_end =
        last_input_ns_ + static_cast<uint64_t>(caller_.idle_seconds) * kNsPerSecond;
    const uint64_t end = end_ns_ != 0 && end_ns_ < idle_end ? end_ns_ : idle_end;
    if (now >= end) TimeUp(end == end_ns_);
    const uint64_t left_ms = (end - now) / kNsPerMs + 1;
    int wait = left_ms > 60000 ? 60000 : static_cast<int>(left_ms);
    if (timeout_ms >= 0 && timeout_ms < wait) wait = timeout_ms;
    struct pollfd p = {in_, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) return;
      HangUp("the caller's connection failed");
    }
    if (ready == 0) {
      if (timeout_ms >= 0) keys_.Timeout();
    } else {
      ReadOnce();
    }
    MoveKeys();
  }

  [[noreturn]] void TimeUp(bool board_time) {
    pc::TextFileAbandon();
    const std::string line =
        board_time ? "Your time on the board is up: the form ends here, nothing was saved."
                   : "No key for " + std::to_string(caller_.idle_seconds / 60) + " min " +
                         std::to_string(caller_.idle_seconds % 60) +
                         " s: the form ends here, nothing was saved.";
    Goodbye(line);
    std::fprintf(stderr, "appform: %s\n",
                 board_time ? "the caller's time is up; nothing was saved"
                            : "the caller was idle; nothing was saved");
    std::exit(kExitTimedOut);
  }

  // Decoded keys go into the BIOS keyboard buffer while it has room; the
  // rest wait here, as typed-ahead input waits in the terminal.
  bool MoveKeys() {
    bool moved = false;
    while (keys_.HasKey() && !m_.keyboard.Full()) {
      m_.keyboard.Push(keys_.PopKey());
      moved = true;
    }
    return moved;
  }

  pc::Machine& m_;
  uint64_t start_ns_;
  KeyDecoder keys_;
  ScreenRenderer renderer_;
  std::string output_;
  uint16_t output_error_ = 0;  // the first failed write to the terminal
  bool redraw_ = false;        // every cell is drawn again at the next Present

  // A caller's connection.
  bool serving_ = false;
  CallerSetup caller_;
  int in_ = kIn;
  int out_ = kOut;
  TelnetServer telnet_;
  // The program's screen as last shown, and as the caller saw it.
  pc::Video shown_;
  pc::Video adjusted_;
  uint8_t shown_dac_[768] = {};
  bool presented_ = false;
  std::string data_;
  bool cr_ = false;
  uint64_t last_input_ns_ = 0;
  uint64_t end_ns_ = 0;  // the board's time limit, 0 for none
};

void Refuse(const char* why) {
  std::fprintf(stderr, "appform: %s\n", why);
  std::exit(1);
}

// ---- A caller ----------------------------------------------------------------

int g_tty_fd = -1;  // a terminal that the caller's input came on, put back at the end
termios g_tty_saved;

void RestoreTty() {
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_tty_saved);
}

// SIGHUP is the caller's line dropping: a hang-up, as any other.
void OnHangUpSignal(int) {
  pc::TextFileAbandon();
  support::RemoveTemporaries();
  RestoreTty();
  _exit(kExitHungUp);
}

void OnEndSignal(int signal_number) {
  pc::TextFileAbandon();
  support::RemoveTemporaries();
  RestoreTty();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void InstallCallerSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&action.sa_mask, s);
  action.sa_handler = OnHangUpSignal;
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = OnEndSignal;
  for (int s : {SIGINT, SIGTERM, SIGQUIT}) sigaction(s, &action, nullptr);
  // A write to a closed connection fails with EPIPE: a hang-up.
  signal(SIGPIPE, SIG_IGN);
}

// Terminal types of clients that show UTF-8 and more than 16 colours; any
// other is taken for a classic BBS client (code page 437, ANSI), except
// those that show no colours or cursor movement at all.
bool Utf8Terminal(const std::string& type) {
  static const char* const kPrefixes[] = {
      "XTERM",   "RXVT",  "SCREEN", "TMUX", "LINUX", "PUTTY",   "ALACRITTY", "KITTY", "FOOT",
      "KONSOLE", "GNOME", "VTE",    "ST-",  "ITERM", "WEZTERM", "CONTOUR",   "EAT"};
  for (const char* prefix : kPrefixes) {
    if (type.rfind(prefix, 0) == 0) return true;
  }
  return type.find("256COLOR") != std::string::npos || type.find("TRUECOLOR") != std::string::npos;
}
bool PlainTerminal(const std::string& type) {
  return type == "DUMB" || type == "UNKNOWN" || type == "NETWORK" || type.rfind("VT52", 0) == 0 ||
         type == "TTY" || type == "GLASS";
}

// The one line and the end for a caller the form cannot serve.
[[noreturn]] void RefuseCaller(TerminalBackend& backend, const std::string& line) {
  backend.Send(line + "\r\n");
  std::fprintf(stderr, "appform: %s\n", line.c_str());
  RestoreTty();
  std::exit(1);
}

}  // namespace

void StartCaller(const CallerSetup& setup) {
  InstallCallerSignals();
  // A door on a terminal (a board's pseudo-terminal): raw bytes both ways.
  if (isatty(setup.in_fd) && tcgetattr(setup.in_fd, &g_tty_saved) == 0) {
    termios raw = g_tty_saved;
    cfmakeraw(&raw);
    if (tcsetattr(setup.in_fd, TCSANOW, &raw) == 0) {
      g_tty_fd = setup.in_fd;
      std::atexit(RestoreTty);
    }
  }
  // Applications hold what callers told: for the sysop's eyes only.
  umask(077);

  static pc::Machine machine;
  static TerminalBackend backend(machine);
  CallerSetup plain = setup;
  backend.Serve(plain, ScreenRenderer::Output::kCp437Ansi16, 24);

  Charset charset = setup.charset;
  int columns = 0;
  int rows = 0;
  if (setup.telnet) {
    backend.SendRaw(backend.Telnet().Opening());
    const uint64_t until = NowNs() + kNegotiationMs * kNsPerMs;
    TelnetServer& telnet = backend.Telnet();
    while (!telnet.Settled() && NowNs() < until) {
      struct pollfd p = {setup.in_fd, POLLIN, 0};
      const int wait = static_cast<int>((until - NowNs()) / kNsPerMs) + 1;
      // Keys typed ahead up to the limit: the client has had its say.
      if (poll(&p, 1, wait) > 0 && !backend.Drain()) break;
    }
    columns = telnet.Columns();
    if (telnet.Rows() != 0) rows = telnet.Rows();
    const std::string& type = telnet.TerminalType();
    if (PlainTerminal(type)) {
      RefuseCaller(backend, "Sorry, this form needs an ANSI terminal (code page 437 or UTF-8).");
    }
    if (charset == Charset::kAuto) charset = Utf8Terminal(type) ? Charset::kUtf8 : Charset::kCp437;
  }
  if (setup.ascii_only) {
    RefuseCaller(backend, "Sorry, this form needs ANSI graphics; please switch them on.");
  }
  // A size of 0 is a client that does not know it: served as 80x24.
  if ((columns != 0 && columns < 80) || (rows != 0 && rows < 24)) {
    RefuseCaller(backend, "Sorry, this form needs a window of at least 80x24 (this one is " +
                              std::to_string(columns != 0 ? columns : 80) + "x" +
                              std::to_string(rows != 0 ? rows : 24) + ").");
  }
  const bool utf8 = charset == Charset::kUtf8;
  backend.Serve(
      setup, utf8 ? ScreenRenderer::Output::kUtf8TrueColour : ScreenRenderer::Output::kCp437Ansi16,
      24);
  pc::Attach(&machine, &backend);
  // No automatic wrap at the last column where the client knows the
  // setting; cleared, the cursor hidden until the form shows it.
  backend.Send(std::string(utf8 ? "\x1b[?7l" : "") + "\x1b[0m\x1b[2J\x1b[?25l");
}

void Start() {
  if (!isatty(kIn)) {
    Refuse(
        "standard input is not a terminal; run appform in a terminal window of at least "
        "80x25.");
  }
  if (!isatty(kOut)) {
    Refuse(
        "standard output is not a terminal; run appform in a terminal window of at least "
        "80x25.");
  }
  struct winsize size;
  if (ioctl(kOut, TIOCGWINSZ, &size) != 0) Refuse("cannot read the size of the terminal.");
  if (size.ws_col < 80 || size.ws_row < 25) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "the terminal is %ux%u; the form needs at least 80 columns and 25 rows.",
                  static_cast<unsigned>(size.ws_col), static_cast<unsigned>(size.ws_row));
    Refuse(message);
  }

  // The display as the BIOS leaves it after a mode 3 set.
  static pc::Machine machine;
  static TerminalBackend backend(machine);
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
