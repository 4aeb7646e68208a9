// The caller's backend of the PC machine: the text screen drawn for the
// caller's client, keys read from the connection (telnet or plain bytes),
// an idle limit and the board's time, hang-ups.
#include "appform/callers/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appform/callers/charset_probe.h"
#include "appform/callers/output_queue.h"
#include "appform/callers/telnet.h"
#include "support/output/replaced_file.h"
#include "platform/pc/cp437.h"
#include "platform/pc/machine.h"
#include "platform/pc/textfile_posix.h"
#include "platform/program.h"
#include "platform/term/text_backend.h"
#include "support/printable.h"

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
// How long a terminal gets to tell where the charset probe left its
// cursor; a client that does not answer keeps the terminal type's charset.
constexpr int kCharsetProbeMs = 1000;
// How long after the charset question's answer an Enter is taken as part
// of it (a client that sends a line at a time).
constexpr int kLineEndMs = 300;
constexpr uint8_t kCtrlC = 3;
// Keys a caller may type ahead (during a fade) before the program stops
// reading: the rest waits in the connection, so a flood costs no memory.
constexpr size_t kTypedAheadKeys = 4096;
// The text screen's bytes: 80x25 cells, character then attribute.
constexpr size_t kScreenBytes = 80 * 25 * 2;
constexpr int kColumns = 80;
// A UTF-8 caller's colours are exact, so every step of a fade changes
// every cell: such a caller gets a fade's frames this far apart at least
// (4 a second), as a 16-colour caller gets only the few steps that
// change a colour.
constexpr uint64_t kUtf8FrameGapNs = 250 * kNsPerMs;
// How long the last words to a caller may wait for the connection.
constexpr int kGoodbyeMs = 5000;
// The warning comes this long before the idle limit or the board's time
// ends the call (half the limit for a shorter one).
constexpr uint64_t kWarningNs = 60 * kNsPerSecond;
// The row of the caller's screen that a warning takes (the last one shown).
constexpr int kWarningRow = 24;
constexpr uint8_t kWarningAttribute = 0x4F;  // white on red

// Colours, cursor and wrapping as a terminal starts; the screen stays.
constexpr char kResetCp437[] = "\x1b[0m\x1b[?25h";
constexpr char kResetUtf8[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[0 q";
int g_out_fd = -1;
const char* g_reset = kResetCp437;

// A span of seconds as words: "20 seconds", "5 minutes", "1 minute 30 seconds".
std::string Duration(int seconds) {
  auto part = [](int n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (seconds < 60) return part(seconds, "second");
  if (seconds % 60 == 0) return part(seconds / 60, "minute");
  return part(seconds / 60, "minute") + " " + part(seconds % 60, "second");
}

void RestoreTty();

class CallerBackend final : public term::TextBackend {
 public:
  explicit CallerBackend(pc::Machine& machine) : TextBackend(machine) {}

  // Serves the caller on `setup`'s connection.
  void Serve(const CallerSetup& setup, ScreenRenderer::Output output, int rows) {
    caller_ = setup;
    in_ = setup.in_fd;
    out_ = setup.out_fd;
    queue_.Attach(out_);
    utf8_ = output == ScreenRenderer::Output::kUtf8TrueColour;
    g_out_fd = out_;
    g_reset = utf8_ ? kResetUtf8 : kResetCp437;
    renderer_ = ScreenRenderer(output, rows, output == ScreenRenderer::Output::kCp437Ansi16);
    renderer_.SetVisibleChangesOnly(true);
    keys_.SetCodePage437(output == ScreenRenderer::Output::kCp437Ansi16);
    keys_.SetGlyphControlsDropped(true);
    last_input_ns_ = NowNs();
    if (setup.time_left_seconds >= 0) {
      end_ns_ = last_input_ns_ + static_cast<uint64_t>(setup.time_left_seconds) * kNsPerSecond;
    }
  }
  TelnetServer& Telnet() { return telnet_; }
  // Keys read while the caller's character set is not yet known are kept
  // as bytes, and decoded when it is.
  void HoldKeys() { holding_ = true; }
  // Writes the charset probe and waits up to `timeout_ms` for the
  // terminal to tell its cursor's column, which is taken out of the keys;
  // 0 when no answer came.
  int ProbeColumn(int timeout_ms) {
    Send(kCharsetProbe);
    const uint64_t until = NowNs() + static_cast<uint64_t>(timeout_ms) * kNsPerMs;
    int column = 0;
    while (!TakeCursorReport(held_, &column) && NowNs() < until) {
      struct pollfd p = {in_, POLLIN, 0};
      const int wait = static_cast<int>((until - NowNs()) / kNsPerMs) + 1;
      if (poll(&p, 1, wait) > 0 && !Drain()) break;
    }
    Send(kCharsetProbeErase);
    return column;
  }
  // Asks the one-key question; Y is UTF-8, N or no answer within the idle
  // limit code page 437. Nothing typed until the answer, nor the Enter a
  // line-at-a-time client sends after it, is a key.
  bool AskUtf8() {
    Send(kCharsetQuestion);
    const uint64_t until = NowNs() + static_cast<uint64_t>(caller_.idle_seconds) * kNsPerSecond;
    char answer = 0;
    while (answer == 0 && NowNs() < until) {
      for (char c : held_) answer = answer != 0 ? answer : CharsetAnswer(c);
      held_.clear();
      struct pollfd p = {in_, POLLIN, 0};
      const int wait = static_cast<int>((until - NowNs()) / kNsPerMs) + 1;
      if (answer == 0 && poll(&p, 1, wait) > 0 && !Drain()) break;
    }
    struct pollfd p = {in_, POLLIN, 0};
    if (answer != 0 && poll(&p, 1, kLineEndMs) > 0) Drain();
    if (!held_.empty() && (held_[0] == '\r' || held_[0] == '\n')) held_.erase(0, 1);
    Send(kCharsetProbeErase);
    return answer == 'y';
  }
  void ReleaseKeys() {
    holding_ = false;
    for (char c : held_) keys_.Feed(static_cast<uint8_t>(c));
    held_.clear();
  }

  // A new frame shows whatever the program changed during the last one.
  void RetraceStarted(pc::Time) override {
    if (utf8_ && NowNs() - last_present_ns_ < kUtf8FrameGapNs) {
      dirty_ = true;
      return;
    }
    Present();
  }
  // Text written while keys wait to be taken is shown once they are: a
  // burst of keys (a paste, a key and its undoing) costs one picture.
  uint16_t ShowText() override {
    if (m_.keyboard.Waiting() || keys_.HasKey()) {
      dirty_ = true;
      return 0;
    }
    return Present();
  }

  void PollKeys() override {
    MoveKeys();
    struct pollfd p = {in_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) ReadInput(0);
  }
  void WaitForKey() override {
    if (MoveKeys()) return;
    if (dirty_) Present();
    ReadInput(keys_.Incomplete() ? KeyDecoder::kEscapeTimeout_ms : -1);
  }

  [[noreturn]] void ExitProgram(uint8_t code) override {
    if (code == 0 && caller_.spool != nullptr && caller_.spool->Delivered().empty()) {
      Goodbye("Nothing was saved: the form was left empty.");
      std::fprintf(stderr, "appform: an application with no answers; nothing was saved\n");
      std::exit(kExitEmpty);
    }
    if (code == 0 && caller_.saved != nullptr) caller_.saved();
    saved_ = code == 0;
    std::string line = "Thank you. Your application is saved as ";
    if (caller_.spool != nullptr) {
      for (char c : caller_.spool->NameUsed()) line += CallerText(static_cast<uint8_t>(c));
    }
    Goodbye(code == 0 ? line + "." : "");
    EndSaved(code);
  }

  // The end of a call whose application is in the spool, whether or not
  // the caller took the last line: the caller is let go, then the sysop's
  // step runs.
  [[noreturn]] void EndSaved(uint8_t code) {
    if (code == 0 && caller_.let_go != nullptr) {
      LetGo();
      caller_.let_go();
    }
    std::exit(code);
  }
  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    pc::TextFileAbandon();
    if (caller_.spool != nullptr && caller_.spool->NoFreeName()) {
      std::fprintf(stderr,
                   "appform: every numbered name of the application is taken in the spool (up "
                   "to .%d); nothing was saved\n",
                   kSpoolMaxNumber);
      Goodbye(
          "Sorry, the board takes no more applications under this abbreviation; nothing was "
          "saved. Please tell the sysop.");
      std::exit(kExitNoFreeName);
    }
    const char* what =
        error == kShortWriteError ? "disk write error: the disk is full" : std::strerror(error);
    std::fprintf(stderr, "appform: %s: %s\n", pc::RunTimeErrorLine(error).c_str(), what);
    Goodbye("Sorry, your application could not be saved (" + pc::RunTimeErrorLine(error) +
            "). Please tell the sysop.");
    std::exit(static_cast<uint8_t>(error));
  }

  // The caller is let go: every descriptor of the connection is closed on
  // our side (a board keeps its own copy), standard ones put on /dev/null,
  // so nothing that runs after holds the caller.
  void LetGo() {
    RestoreTty();
    struct stat connection;
    const bool known = fstat(in_, &connection) == 0;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      struct stat st;
      if (known && null >= 0 && fstat(fd, &st) == 0 && st.st_dev == connection.st_dev &&
          st.st_ino == connection.st_ino) {
        dup2(null, fd);
      }
    }
    if (null >= 0) close(null);
    for (int fd : {in_, out_}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    in_ = out_ = -1;
  }

  // The caller is gone, or left: nothing is saved. A connection still
  // open gets its terminal's colours and cursor back.
  [[noreturn]] void HangUp(const char* why) {
    // Once the application is in the spool, a hang-up loses nothing: the
    // call ends as saved, recorded, and the sysop's step runs.
    if (caller_.spool != nullptr && !caller_.spool->Delivered().empty()) {
      if (!saved_ && caller_.saved != nullptr) caller_.saved();
      saved_ = true;
      std::fprintf(stderr, "appform: %s after the last page; the application is saved as %s\n", why,
                   support::Printable(caller_.spool->NameUsed()).c_str());
      EndSaved(0);
    }
    pc::TextFileAbandon();
    std::fprintf(stderr, "appform: %s; nothing was saved\n", why);
    queue_.Add(g_reset);
    queue_.Finish(0);
    std::exit(kExitHungUp);
  }

  // Waits a while for the last words to go out.
  void Finish() { queue_.Finish(kGoodbyeMs); }

  // Ends the call with one line to the caller (none when empty), the screen
  // cleared and the colours reset.
  void Goodbye(const std::string& line) {
    std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h";
    if (utf8_) out = g_reset + std::string("\x1b[2J\x1b[H");
    if (!line.empty()) out += line + "\r\n";
    Send(out);
    Finish();
  }

  // Reads what the connection has without waiting (telnet answers, a
  // hang-up); keys wait in the decoder. False when nothing was read.
  bool Drain() {
    bool read = false;
    for (;;) {
      if (keys_.Pending() + held_.size() >= kTypedAheadKeys || queue_.Full()) return read;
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
    if (caller_.telnet || caller_.strip_telnet) {
      TelnetServer::Escape(bytes, wire);
    } else {
      wire = bytes;
    }
    SendRaw(wire);
  }
  void SendRaw(const std::string& wire) {
    queue_.Add(wire);
    Flush();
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
    Flush();
    // Nothing new while the caller has not taken what was sent.
    if (queue_.Waiting() > 0) {
      dirty_ = true;
      return 0;
    }
    dirty_ = false;
    output_.clear();
    const bool resized = telnet_.TakeResize();
    const bool warning_changed = warning_changed_;
    warning_changed_ = false;
    // Nothing changed since the last picture (a key that typed nothing, a
    // paste beyond a field's end): nothing to compare cell by cell.
    if (!resized && !warning_changed && presented_ &&
        std::memcmp(shown_.text, m_.video.text, kScreenBytes) == 0 &&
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
    if (!warning_.empty()) ShowWarning();
    renderer_.Render(adjusted_, m_.dac, output_);
    Send(output_);
    last_present_ns_ = NowNs();
    return 0;
  }

  // The warning on the caller's last row, over whatever is there.
  void ShowWarning() {
    uint8_t* row = adjusted_.text + (kWarningRow - 1) * kColumns * 2;
    const size_t start = (kColumns - warning_.size()) / 2;
    for (int column = 0; column < kColumns; ++column) {
      const size_t i = static_cast<size_t>(column) - start;
      row[column * 2] = column >= static_cast<int>(start) && i < warning_.size()
                            ? static_cast<uint8_t>(warning_[i])
                            : ' ';
      row[column * 2 + 1] = kWarningAttribute;
    }
  }

  void Flush() {
    if (queue_.Flush() != 0) HangUp("the caller hung up");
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
    if (caller_.telnet || caller_.strip_telnet) {
      std::string reply;
      telnet_.Feed(bytes, static_cast<size_t>(n), data_, reply);
      // The board has negotiated with the client: a door only listens.
      if (caller_.telnet) SendRaw(reply);
      if (telnet_.Interrupted()) HangUp("the caller left (Ctrl-C)");
    } else {
      data_.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    // Only keys count against the idle limit, not telnet traffic.
    if (!data_.empty()) {
      last_input_ns_ = NowNs();
      if (warned_idle_) SetWarning("");
      warned_idle_ = false;
    }
    for (char c : data_) {
      const uint8_t b = static_cast<uint8_t>(c);
      // Enter comes as CR LF or CR NUL from a telnet client: one key.
      const bool after_cr = cr_;
      cr_ = b == '\r';
      if (after_cr && (b == '\n' || b == 0)) continue;
      if (b == kCtrlC) HangUp("the caller left (Ctrl-C)");
      if (holding_) {
        held_ += static_cast<char>(b);
      } else {
        keys_.Feed(b);
      }
    }
    return true;
  }

  // Reads what the caller has sent, waiting up to `timeout_ms` (-1: for
  // ever) for the first byte, within the idle time and the board's time,
  // and puts the keys it completes into the BIOS keyboard buffer. Output
  // that the caller does not take counts as idle time.
  void ReadInput(int timeout_ms) {
    const uint64_t now = NowNs();
    const uint64_t idle_ns = static_cast<uint64_t>(caller_.idle_seconds) * kNsPerSecond;
    const uint64_t idle_end = last_input_ns_ + idle_ns;
    const uint64_t end = end_ns_ != 0 && end_ns_ < idle_end ? end_ns_ : idle_end;
    const uint64_t stalled = queue_.StalledSince();
    if (stalled != 0 && now >= stalled + idle_ns) TookNoOutput();
    if (now >= end) TimeUp(end == end_ns_);
    uint64_t wake = Warn(now, idle_end, idle_ns);
    if (end < wake) wake = end;
    if (stalled != 0 && stalled + idle_ns < wake) wake = stalled + idle_ns;
    const uint64_t left_ms = wake > now ? (wake - now) / kNsPerMs + 1 : 0;
    int wait = left_ms > 60000 ? 60000 : static_cast<int>(left_ms);
    if (timeout_ms >= 0 && timeout_ms < wait) wait = timeout_ms;
    struct pollfd p[2] = {{in_, static_cast<short>(queue_.Full() ? 0 : POLLIN), 0},
                          {out_, static_cast<short>(queue_.Waiting() > 0 ? POLLOUT : 0), 0}};
    const int ready = poll(p, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) return;
      HangUp("the caller's connection failed");
    }
    if (ready == 0 && timeout_ms >= 0) keys_.Timeout();
    if (p[1].revents != 0) {
      Flush();
      if (dirty_ && queue_.Waiting() == 0) Present();
    }
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadOnce();
    MoveKeys();
  }

  // Puts up the warning when the idle limit or the board's time is a
  // minute away; the time it is due when it is not up yet.
  uint64_t Warn(uint64_t now, uint64_t idle_end, uint64_t idle_ns) {
    const uint64_t idle_warn = idle_end - (idle_ns / 2 < kWarningNs ? idle_ns / 2 : kWarningNs);
    uint64_t wake = UINT64_MAX;
    if (!warned_idle_ && !warned_board_) {
      if (now >= idle_warn) {
        warned_idle_ = true;
        const int left = static_cast<int>((idle_end - now + kNsPerSecond / 2) / kNsPerSecond);
        SetWarning("No key for a while: the form ends in " + Duration(left) +
                   " unless you press one.");
      } else {
        wake = idle_warn;
      }
    }
    if (end_ns_ != 0 && !warned_board_) {
      const uint64_t board_warn = end_ns_ > kWarningNs ? end_ns_ - kWarningNs : 0;
      if (now >= board_warn) {
        warned_board_ = true;
        const int left = static_cast<int>((end_ns_ - now + kNsPerSecond / 2) / kNsPerSecond);
        SetWarning("Your time on the board ends in " + Duration(left) + ".");
      } else if (board_warn < wake) {
        wake = board_warn;
      }
    }
    return wake;
  }

  void SetWarning(const std::string& text) {
    warning_ = text.substr(0, kColumns);
    warning_changed_ = true;
    Present();
  }

  [[noreturn]] void TookNoOutput() {
    pc::TextFileAbandon();
    std::fprintf(stderr, "appform: the caller took no output for %s; nothing was saved\n",
                 Duration(caller_.idle_seconds).c_str());
    std::exit(kExitTimedOut);
  }

  [[noreturn]] void TimeUp(bool board_time) {
    pc::TextFileAbandon();
    const std::string line =
        board_time ? "Your time on the board is up: the form ends here, nothing was saved."
                   : "No key for " + Duration(caller_.idle_seconds) +
                         ": the form ends here, nothing was saved.";
    std::fprintf(stderr, "appform: %s\n",
                 board_time ? "the caller's time is up; nothing was saved"
                            : "the caller was idle; nothing was saved");
    Goodbye(line);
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
  bool holding_ = false;
  std::string held_;
  uint64_t last_input_ns_ = 0;
  uint64_t end_ns_ = 0;  // the board's time limit, 0 for none
  bool saved_ = false;   // the saved application's record is written
  OutputQueue queue_;
  bool utf8_ = false;
  bool dirty_ = false;  // the screen changed since it was last drawn
  uint64_t last_present_ns_ = 0;
  // The warning shown on the last row, "" for none.
  std::string warning_;
  bool warning_changed_ = false;
  bool warned_idle_ = false;
  bool warned_board_ = false;
};

int g_tty_fd = -1;  // a terminal that the caller's input came on, put back at the end
termios g_tty_saved;
CallerFacts g_facts;
uint64_t g_call_start_ns = 0;

void RestoreTty() {
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_tty_saved);
}

// Gives the caller's terminal its colours and cursor back, if the
// connection takes it at once. Async-signal-safe.
void ResetCallerTerminal() {
  if (g_out_fd < 0) return;
  size_t length = 0;
  while (g_reset[length] != '\0') ++length;
  if (send(g_out_fd, g_reset, length, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
    [[maybe_unused]] ssize_t ignored = write(g_out_fd, g_reset, length);
  }
  OutputQueue::RestoreFlags();
}

// SIGHUP is the caller's line dropping: a hang-up, as any other.
void OnHangUpSignal(int) {
  pc::TextFileAbandon();
  support::RemoveTemporaries();
  ResetCallerTerminal();
  RestoreTty();
  _exit(kExitHungUp);
}

void OnEndSignal(int signal_number) {
  pc::TextFileAbandon();
  support::RemoveTemporaries();
  ResetCallerTerminal();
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
  backend.Finish();
  std::fprintf(stderr, "appform: %s\n", line.c_str());
  RestoreTty();
  std::exit(1);
}

}  // namespace

CallerFacts Facts() {
  CallerFacts facts = g_facts;
  facts.seconds_on_line = static_cast<int64_t>((NowNs() - g_call_start_ns) / kNsPerSecond);
  return facts;
}

void StartCaller(const CallerSetup& setup) {
  g_call_start_ns = NowNs();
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
  std::atexit(OutputQueue::RestoreFlags);
  // Applications hold what callers told: for the sysop's eyes only.
  umask(077);

  static pc::Machine machine;
  static CallerBackend backend(machine);
  CallerSetup plain = setup;
  backend.Serve(plain, ScreenRenderer::Output::kCp437Ansi16, 24);
  backend.HoldKeys();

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
    // ANSI or VT100 is also what many UTF-8 terminals' telnet clients
    // send: the terminal itself is asked, and a classic BBS client's
    // answer keeps code page 437.
    if (charset == Charset::kCp437 && setup.charset == Charset::kAuto) {
      const int column = backend.ProbeColumn(kCharsetProbeMs);
      if (column != 0 && ShowsUtf8(column)) charset = Charset::kUtf8;
      // A client that names no terminal and does not answer: the caller
      // is asked.
      if (column == 0 && type.empty() && backend.AskUtf8()) charset = Charset::kUtf8;
    }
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
  g_facts.terminal_type = setup.telnet ? backend.Telnet().TerminalType() : "";
  g_facts.columns = columns;
  g_facts.rows = rows;
  g_facts.charset = utf8 ? Charset::kUtf8 : Charset::kCp437;
  backend.Serve(
      setup, utf8 ? ScreenRenderer::Output::kUtf8TrueColour : ScreenRenderer::Output::kCp437Ansi16,
      24);
  backend.ReleaseKeys();
  pc::Attach(&machine, &backend);
  // No automatic wrap at the last column where the client knows the
  // setting; cleared, the cursor hidden until the form shows it.
  backend.Send(std::string(utf8 ? "\x1b[?7l" : "") + "\x1b[0m\x1b[2J\x1b[?25l");
}

}  // namespace callers
