// The sysop's --notify command, run for a saved application once the
// caller has been let go: never on the caller's connection, never holding
// the caller or the board's node.
//
// The command runs with the application's path as its only argument (no
// shell), the call's record in its environment (call_record.h), standard
// input from /dev/null and its output to the log descriptor, every signal
// at its default disposition and none blocked, in a session of its own. A
// watcher process, in a session of its own as well, waits for it up to the
// timeout (then SIGTERM to its process group, and SIGKILL 5 s later), and
// writes one line to the log saying how it ended.
#pragma once

#include <string>
#include <vector>

namespace callers {

struct NotifyRun {
  std::string command;
  std::string path;                      // the application's
  std::vector<std::string> environment;  // "NAME=value", added to this process's
  int timeout_seconds = 60;
  int log_fd = 2;  // the service's log (-1: /dev/null)
  // Wait for the watcher (a service whose leftover processes are ended with
  // it, as systemd does); otherwise it is left to run on its own (a door,
  // whose board waits for the program to end).
  bool wait = true;
};

// Starts the command. Returns at once, or with `wait`, once the watcher
// has logged the command's end.
void StartNotify(const NotifyRun& run);

// How a child ended, for the log line ("exit status 0", "killed by signal
// 9", "stopped after the 60 s limit").
std::string NotifyOutcome(int wait_status, bool timed_out, int timeout_seconds);

}  // namespace callers
