#include "platform/host/terminal_session.h"

#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// The way back from any full-screen program here: colours, the cursor's
// shape and visibility, wrapping at the last column, the main screen.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr int kSignalCount = sizeof kSessionSignals / sizeof kSessionSignals[0];

// The session's state, read by the signal handlers.
SessionSetup g_setup;
termios g_saved;
termios g_raw;
volatile sig_atomic_t g_started = 0;
volatile sig_atomic_t g_raw_on = 0;      // the program runs with raw input
volatile sig_atomic_t g_screen_on = 0;   // the program shows the alternate screen
volatile sig_atomic_t g_given_back = 0;  // both given back for a stop
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_stop_signal = 0;
struct sigaction g_saved_actions[kSignalCount];

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Async-signal-safe, as everything the handlers call.
void GiveBack() {
  if (g_screen_on) WriteAll(g_setup.out_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  if (g_raw_on) tcsetattr(g_setup.in_fd, TCSAFLUSH, &g_saved);
}

void TakeAgain() {
  if (g_raw_on) tcsetattr(g_setup.in_fd, TCSAFLUSH, &g_raw);
  if (g_screen_on)
    WriteAll(g_setup.out_fd, g_setup.enter_screen, std::strlen(g_setup.enter_screen));
}

// Whether the program's process group has the terminal.
bool Foreground() {
  return tcgetpgrp(g_setup.in_fd) == getpgrp() || tcgetpgrp(g_setup.out_fd) == getpgrp();
}

void OnSignal(int signal_number);

void Install(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // A resize or a continue must not break the program's own waits.
  if (signal_number == SIGWINCH || signal_number == SIGCONT) action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

[[noreturn]] void End(int signal_number) {
  if (g_setup.before_signal_end) g_setup.before_signal_end();
  GiveBack();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // only if the default action did not end it
}

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGTSTP: {
      // Stopped: the shell gets its terminal as it was, then the default
      // action stops the program here until SIGCONT.
      GiveBack();
      g_given_back = 1;
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      sigemptyset(&action.sa_mask);
      sigaction(SIGTSTP, &action, nullptr);
      sigset_t unblock;
      sigemptyset(&unblock);
      sigaddset(&unblock, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
      raise(SIGTSTP);
      Install(SIGTSTP);
      // Not stopped after all (the kernel ignores SIGTSTP in a process
      // group without a shell to continue it): the terminal is taken again.
      if (g_given_back && Foreground()) {
        TakeAgain();
        g_given_back = 0;
        g_redraw = 1;
      }
      break;
    }
    case SIGCONT:
      // Continued in the foreground (also after a SIGSTOP, which no handler
      // sees): raw input and the screen again. In the background the
      // terminal stays the shell's until the program is brought forward.
      if (Foreground()) {
        TakeAgain();
        g_given_back = 0;
      }
      g_redraw = 1;
      break;
    case SIGWINCH:
      g_redraw = 1;
      break;
    default:
      if (signal_number == SIGQUIT || !g_setup.flag_interrupts) End(signal_number);
      g_stop_signal = signal_number;
      break;
  }
  errno = saved_errno;
}

void AtExit() {
  SessionEnd();
}

}  // namespace

bool ColourWanted(bool is_terminal, const char* no_color, const char* term) {
  return is_terminal && !(no_color && *no_color) && !(term && std::strcmp(term, "dumb") == 0);
}

bool ColourWanted(int fd) {
  return ColourWanted(isatty(fd) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
}

bool FullScreenTerminal(int fd) {
  if (isatty(fd) != 1) return false;
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return false;
  // The terminal's description from the terminfo database; set up once.
  static int known = -1;
  if (known < 0) {
    int error = 0;
    known = setupterm(name, fd, &error) == 0;  // OK
    if (known) {
      auto has = [](const char* capability) {
        char* value = tigetstr(capability);
        return value != nullptr && value != reinterpret_cast<char*>(-1);
      };
      known = has("cup") && has("smcup") && has("clear");
    }
  }
  return known == 1;
}

bool SessionStart(const SessionSetup& setup) {
  g_setup = setup;
  g_stop_signal = 0;
  g_redraw = 0;
  g_screen_on = 0;
  g_raw_on = 0;
  bool raw = false;
  if (isatty(setup.in_fd) && tcgetattr(setup.in_fd, &g_saved) == 0) {
    g_raw = g_saved;
    if (setup.make_raw) setup.make_raw(&g_raw);
    g_raw_on = 1;
    raw = tcsetattr(setup.in_fd, TCSAFLUSH, &g_raw) == 0;
    if (!raw) g_raw_on = 0;
  }
  if (!g_started) {
    for (int i = 0; i < kSignalCount; ++i)
      sigaction(kSessionSignals[i], nullptr, &g_saved_actions[i]);
    for (int i = 0; i < kSignalCount; ++i) Install(kSessionSignals[i]);
  }
  g_started = 1;
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(AtExit) == 0;
  return raw;
}

bool SessionRaw() {
  return g_raw_on != 0;
}

bool SessionEnterScreen() {
  if (g_screen_on) return true;
  g_screen_on = 1;
  return WriteAll(g_setup.out_fd, g_setup.enter_screen, std::strlen(g_setup.enter_screen));
}

void SessionLeaveScreen() {
  if (!g_screen_on) return;
  WriteAll(g_setup.out_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  g_screen_on = 0;
}

void SessionEnd() {
  if (!g_started) return;
  {
    const SignalsHeld held(kSessionSignals);
    GiveBack();
    g_screen_on = 0;
    g_raw_on = 0;
  }
  for (int i = 0; i < kSignalCount; ++i)
    sigaction(kSessionSignals[i], &g_saved_actions[i], nullptr);
  g_started = 0;
}

bool SessionRedrawWanted() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

int StopSignal() {
  return g_stop_signal;
}

void EndBySignal(int signal_number) {
  SessionEnd();
  if (g_setup.before_signal_end) g_setup.before_signal_end();
  signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace host
