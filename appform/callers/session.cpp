// The caller's backend of the PC machine: the text screen drawn for the
// caller's client, keys read from the connection (telnet or plain bytes),
// an idle limit and the board's time, hang-ups.
#include "appform/callers/session.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appform/callers/telnet.h"
#include "platform/host/replaced_file.h"
#include "platform/pc/cp437.h"
#include "platform/pc/machine.h"
#include "platform/pc/textfile_posix.h"
#include "platform/program.h"
#include "platform/term/text_backend.h"

namespace callers {
namespace {

using term::KeyDecoder;
using term::kNsPerMs;
using term::kNsPerSecond;
using term::NowNs;
using term::ScreenRenderer;

// How long a client gets to answer the telnet questions before the form
// starts with what is known.
constexpr int kNegotiationMs = 2000;
constexpr uint8_t kCtrlC = 3;
// Keys a caller may type ahead (during a fade) before the program stops
// reading: the rest waits in the connection, so a flood costs no memory.
constexpr size_t kTypedAheadKeys = 4096;
// The text screen's bytes: 80x25 cells, character then attribute.
constexpr size_t kScreenBytes = 80 * 25 * 2;

class CallerBackend final : public term::TextBackend {
 public:
  explicit CallerBackend(pc::Machine& machine) : TextBackend(machine) {}

  // Serves the caller on `setup`'s connection.
  void Serve(const CallerSetup& setup, ScreenRenderer::Output output, int rows) {
    caller_ = setup;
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
  }

  [[noreturn]] void ExitProgram(uint8_t code) override {
    if (code == 0 && caller_.saved != nullptr) caller_.saved();
    std::string line = "Thank you. Your application is saved as ";
    if (caller_.spool != nullptr) {
      for (char c : caller_.spool->NameUsed()) line += CallerText(static_cast<uint8_t>(c));
    }
    Goodbye(code == 0 ? line + "." : "");
    std::exit(code);
  }
  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    const char* what =
        error == kShortWriteError ? "disk write error: the disk is full" : std::strerror(error);
    std::fprintf(stderr, "appform: %s: %s\n", pc::RunTimeErrorLine(error).c_str(), what);
    pc::TextFileAbandon();
    Goodbye("Sorry, your application could not be saved (" + pc::RunTimeErrorLine(error) +
            "). Please tell the sysop.");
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
    const uint16_t error =
        term::WriteAll(out_, wire.data(), wire.size(), caller_.idle_seconds * 1000);
    if (error != 0) HangUp(error == ETIMEDOUT ? "the caller took no output" : "the caller hung up");
  }

  // A character of code page 437 as the caller's client shows it.
  std::string CallerText(uint8_t code) const {
    if (renderer_.output() == ScreenRenderer::Output::kCp437Ansi16) return std::string(1, code);
    return pc::Cp437ToUtf8(code);
  }

 private:
  // Brings the caller's screen up to date with the text screen; a failed
  // write is a hang-up.
  uint16_t Present() {
    Drain();
    output_.clear();
    const bool resized = telnet_.TakeResize();
    // Nothing changed since the last picture (a key that typed nothing, a
    // paste beyond a field's end): nothing to compare cell by cell.
    if (!resized && presented_ && std::memcmp(shown_.text, m_.video.text, kScreenBytes) == 0 &&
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
    std::memcpy(shown_.text, m_.video.text, kScreenBytes);
    std::memcpy(adjusted_.text, shown_.text, kScreenBytes);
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

  // Reads what the caller has sent, waiting up to `timeout_ms` (-1: for
  // ever) for the first byte, within the idle time and the board's time,
  // and puts the keys it completes into the BIOS keyboard buffer.
  void ReadInput(int timeout_ms) {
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

  CallerSetup caller_;
  int in_ = 0;
  int out_ = 1;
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

int g_tty_fd = -1;  // a terminal that the caller's input came on, put back at the end
termios g_tty_saved;

void RestoreTty() {
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_tty_saved);
}

// SIGHUP is the caller's line dropping: a hang-up, as any other.
void OnHangUpSignal(int) {
  pc::TextFileAbandon();
  host::RemoveTemporaries();
  RestoreTty();
  _exit(kExitHungUp);
}

void OnEndSignal(int signal_number) {
  pc::TextFileAbandon();
  host::RemoveTemporaries();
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
[[noreturn]] void RefuseCaller(CallerBackend& backend, const std::string& line) {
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
  static CallerBackend backend(machine);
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

}  // namespace callers
