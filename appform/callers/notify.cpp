#include "appform/callers/notify.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/printable.h"

extern char** environ;

namespace callers {
namespace {

// The grace a command gets between SIGTERM and SIGKILL.
constexpr int kKillGraceSeconds = 5;
constexpr int kPollMs = 50;

void WriteLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

double Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The command's process: its own session, default signals, /dev/null in,
// the log out. Never returns.
[[noreturn]] void ExecCommand(const NotifyRun& run, int log_fd) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0 && null != 0) dup2(null, 0);
  dup2(log_fd, 1);
  dup2(log_fd, 2);
  closefrom(3);
  std::vector<std::string> names;
  for (const std::string& entry : run.environment)
    names.push_back(entry.substr(0, entry.find('=') + 1));
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& name : names)
      replaced |= std::strncmp(*e, name.c_str(), name.size()) == 0;
    if (!replaced) envp.push_back(*e);
  }
  for (const std::string& entry : run.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(run.command.c_str()), const_cast<char*>(run.path.c_str()),
                        nullptr};
  execvpe(argv[0], argv, envp.data());
  WriteLine(2, "appform: --notify " + support::Printable(run.command) +
                   ": cannot be run: " + std::strerror(errno));
  _exit(127);
}

// Waits for `child` up to the timeout, ending its process group after it.
int WaitFor(pid_t child, int timeout_seconds, bool* timed_out) {
  const double start = Seconds();
  bool terminated = false;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return status;
    const double elapsed = Seconds() - start;
    if (!terminated && elapsed >= timeout_seconds) {
      kill(-child, SIGTERM);
      terminated = true;
      *timed_out = true;
    } else if (terminated && elapsed >= timeout_seconds + kKillGraceSeconds) {
      kill(-child, SIGKILL);
    }
    struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

// The watcher: runs the command and logs its end. Never returns.
[[noreturn]] void Watch(const NotifyRun& run) {
  setsid();
  for (int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) signal(s, SIG_DFL);
  const int log_fd = run.log_fd >= 0 ? run.log_fd : open("/dev/null", O_WRONLY);
  const double start = Seconds();
  const pid_t child = fork();
  if (child < 0) {
    WriteLine(log_fd, std::string("appform: --notify: cannot start: ") + std::strerror(errno));
    _exit(1);
  }
  if (child == 0) ExecCommand(run, log_fd);
  bool timed_out = false;
  const int status = WaitFor(child, run.timeout_seconds, &timed_out);
  char took[32];
  std::snprintf(took, sizeof took, " after %.1f s", Seconds() - start);
  WriteLine(log_fd, "appform: --notify " + support::Printable(run.command) + " " +
                        support::Printable(run.path) + ": " +
                        NotifyOutcome(status, timed_out, run.timeout_seconds) + took);
  _exit(0);
}

}  // namespace

std::string NotifyOutcome(int wait_status, bool timed_out, int timeout_seconds) {
  std::string outcome;
  if (WIFEXITED(wait_status)) {
    outcome = "exit status " + std::to_string(WEXITSTATUS(wait_status));
  } else if (WIFSIGNALED(wait_status)) {
    outcome = "killed by signal " + std::to_string(WTERMSIG(wait_status));
  } else {
    outcome = "ended";
  }
  if (timed_out)
    outcome = "stopped at the " + std::to_string(timeout_seconds) + " s limit (" + outcome + ")";
  return outcome;
}

void StartNotify(const NotifyRun& run) {
  const pid_t watcher = fork();
  if (watcher < 0) {
    WriteLine(run.log_fd >= 0 ? run.log_fd : 2,
              std::string("appform: --notify: cannot start: ") + std::strerror(errno));
    return;
  }
  if (watcher == 0) Watch(run);
  if (!run.wait) return;
  int status = 0;
  while (waitpid(watcher, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace callers
