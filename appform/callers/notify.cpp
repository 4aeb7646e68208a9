/*
 * Runs the sysop's notify command in a child process and blocks until it exits.
 */
#include "appform/callers/notify.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace callers {

void Notify(const std::string& command, const std::string& path) {
  if (command.empty() || path.empty()) return;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child reads /dev/null, writes to standard error and keeps no descriptor above 2; execvp
    // searches PATH, and exit status 127 reports a failed exec.
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(2, 1);
    closefrom(3);
    char* const argv[] = {const_cast<char*>(command.c_str()), const_cast<char*>(path.c_str()),
                          nullptr};
    execvp(argv[0], argv);
    std::fprintf(stderr, "appform: --notify: %s\n", std::strerror(errno));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace callers
